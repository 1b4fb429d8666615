// The fault matrix: whole runs of the update worker (find, pin, version, signed update,
// reboot) against the in-process virtual dock, with one fault per case. Every case checks
// the same promises:
//  - success only when the dock really ends up with the new image;
//  - no hang (each run has a real-time watchdog far below a minute);
//  - the reboot goes out whenever the controller is still attached after the update;
//  - the run says why it failed (the FailureCode) and the log shows what happened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <thread>

#include "protocol/run_control.h"
#include "support/signed_image.h"
#include "support/virtual_dock_fixture.h"
#include "update/controller_steps.h"
#include "update/dock_lock.h"
#include "update/update_texts.h"
#include "update/update_worker.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kBlocks = 4;
constexpr std::uint16_t kNewVersion = 0x0201;
// Transfers of a clean run: the version read, SFWi (write, poll, read), 11 per block
// (8 data pieces, command, poll, read), 11 per SFWs piece, the reboot (data, command, poll).
constexpr std::size_t kSfwiFirst = 2;
constexpr std::size_t kBlockFirst = kSfwiFirst + 3;
constexpr std::size_t kSfwsFirst = kBlockFirst + 11 * kBlocks;
constexpr std::size_t kRebootFirst = kSfwsFirst + 11 * 12;
constexpr std::size_t kCleanRunTransfers = kRebootFirst + 2;

const Bytes& newImage() {
  static const Bytes image = testing::signedTestImage(kBlocks * 64, kNewVersion, sim::ImagePattern::Random);
  return image;
}

Bytes firmwareOf(const Bytes& bin) { return Bytes(bin.begin() + 772, bin.end()); }

// A stop asked for when the dock sees transfer number `at` (counting from 1), and asked
// again at transfer `again` (0: not again).
struct StopAt {
  std::size_t at = 0;
  std::size_t again = 0;
};

struct RunRecord {
  FinalDialog dialog;
  bool finished = false;
  std::vector<sim::TransferRecord> transfers;
  std::size_t stopRequestedAfter = 0;  // transfers the dock had seen when the stop was asked for
};

class FaultMatrixTest : public testing::VirtualDockTest {
 protected:
  sim::DockOptions dockOptions() override { return options_; }

  // Replugs a dock with these options and runs the worker on it once.
  RunRecord run(sim::DockOptions options, std::optional<StopAt> stop = std::nullopt) {
    TearDown();
    options.rebootDelay = 0ms;
    options_ = std::move(options);
    SetUp();
    backend->setTransferTimeout(5ms);
    RunRecord record;
    auto control = std::make_shared<RunControl>();
    if (stop) armStop(*control, *stop, record);
    UpdateState state;
    auto future = std::async(std::launch::async, [&, control] {
      return runUpdateWorker({false, newImage()}, state, {}, {}, {}, control.get());
    });
    record.finished = future.wait_for(30s) == std::future_status::ready;
    if (!record.finished) {
      control->requestStop();
      future.wait();  // a hung worker cannot be left behind: the fixture goes away
    }
    record.dialog = future.get();
    testing::waitUntil([&] { return dock->onBus() || dock->rebootCount() == 0; });
    record.transfers = dock->transfers();
    return record;
  }

  // Asks for the stop from inside transfer `at`, as a signal arriving then would.
  void armStop(RunControl& control, StopAt stop, RunRecord& record) {
    auto seen = std::make_shared<std::atomic<std::size_t>>(0);
    dock->setLatencySleeper([seen, stop, &control, &record](std::chrono::microseconds) {
      const auto number = seen->fetch_add(1) + 1;
      if (number == stop.at) record.stopRequestedAfter = stop.at;
      if (number == stop.at || number == stop.again) control.requestStop();
    });
  }

  // The promises every case keeps, whatever its fault. A dock unplugged after it verified
  // the image holds it (it runs it at its next start) without having rebooted.
  void expectSoundEnd(const RunRecord& record, bool stillAttached) {
    ASSERT_TRUE(record.finished) << "the run hung";
    if (record.dialog.success) {
      const bool runsNewImage = testing::waitUntil([&] { return dock->version() == kNewVersion; }, 500ms) &&
                                dock->flash() == firmwareOf(newImage());
      const bool holdsNewImage = runsNewImage || (!stillAttached && dock->signatureAccepted());
      EXPECT_TRUE(holdsNewImage) << "success reported, but the dock does not hold the new image";
      EXPECT_EQ(record.dialog.failure.code, FailureCode::none);
    } else {
      EXPECT_NE(record.dialog.failure.code, FailureCode::none);
    }
    if (stillAttached && versionWasRead(record)) {
      EXPECT_EQ(lastCommand(record), "DSRT") << "the controller was left without its reboot";
    }
  }

  static bool versionWasRead(const RunRecord& record) {
    return !record.transfers.empty() && record.transfers.front().status == sim::TransferStatus::Ok &&
           record.transfers.front().data.size() >= 2;
  }

  static std::string lastCommand(const RunRecord& record) {
    std::string last;
    for (const auto& t : record.transfers) {
      if (t.setup.bmRequestType == 0x40 && t.setup.wValue == 0x1E && t.data.size() == 4) {
        last.assign(t.data.begin(), t.data.end());
      }
    }
    return last;
  }

  bool logged(const std::string& line) const {
    const auto lines = consoleLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  static std::size_t timedOutTransfers(const RunRecord& record) {
    return static_cast<std::size_t>(std::count_if(record.transfers.begin(), record.transfers.end(), [](const auto& t) {
      return t.status == sim::TransferStatus::Timeout;
    }));
  }

 private:
  sim::DockOptions options_ = [] {
    sim::DockOptions options;
    options.rebootDelay = 0ms;
    return options;
  }();
};

TEST_F(FaultMatrixTest, CleanRunHasTheTransferLayoutTheTablesCountOn) {
  const auto record = run({});
  expectSoundEnd(record, true);
  EXPECT_TRUE(record.dialog.success);
  EXPECT_EQ(record.transfers.size(), kCleanRunTransfers);
  EXPECT_EQ(lastCommand(record), "DSRT");
}

// Unplugged after every transfer of the run: fails as an unplug (or succeeds when only the
// reboot was left), within the watchdog, never claiming an image the dock does not run.
TEST_F(FaultMatrixTest, UnplugAfterEveryTransfer) {
  for (std::size_t after = 1; after <= kCleanRunTransfers; ++after) {
    SCOPED_TRACE("unplugged after transfer " + std::to_string(after));
    sim::DockOptions options;
    options.unplugAfter = after;
    const auto record = run(options);
    expectSoundEnd(record, false);
    if (after == 1) {
      EXPECT_EQ(record.dialog.failure.code, FailureCode::unplugged);
    } else if (after < kRebootFirst - 1) {
      EXPECT_EQ(record.dialog.failure.code, FailureCode::unplugged);
      EXPECT_EQ(record.dialog.title, update_texts::kUpdateFailedTitle);
    }
    // Nothing is asked of a controller once it has gone: no retry storm, no 300 polls.
    EXPECT_LT(sleeps().size(), 20U);
  }
}

struct ResultCase {
  const char* where;
  sim::Task task;
  unsigned firstCall;  // the call the fault hits; SFWd faults hit its retry as well
};

// Every result code at every task that reports one: the run fails as a refusal naming the
// task and the code, and the dock never runs the image.
TEST_F(FaultMatrixTest, EveryResultCodeAtEveryTask) {
  std::vector<ResultCase> places{{"SFWi", sim::Task::SFWi, 1},
                                 {"first SFWd", sim::Task::SFWd, 1},
                                 {"middle SFWd", sim::Task::SFWd, 2},
                                 {"last SFWd", sim::Task::SFWd, kBlocks}};
  for (unsigned piece = 1; piece <= 12; ++piece) places.push_back({"SFWs piece", sim::Task::SFWs, piece});
  std::vector<std::uint8_t> codes;
  for (std::uint8_t code = 0x01; code <= 0x0F; ++code) codes.push_back(code);
  codes.push_back(0xFF);
  for (const auto& place : places) {
    for (const auto code : codes) {
      SCOPED_TRACE(std::string(place.where) + " call " + std::to_string(place.firstCall) + " result " +
                   std::to_string(code));
      sim::DockOptions options;
      options.failures.push_back({place.task, code, place.firstCall});
      // SFWd is tried twice: the fault meets the retry too (calls are counted per task).
      if (place.task == sim::Task::SFWd) options.failures.push_back({place.task, code, place.firstCall + 1});
      const auto record = run(options);
      expectSoundEnd(record, true);
      ASSERT_FALSE(record.dialog.success);
      EXPECT_EQ(record.dialog.failure.code, FailureCode::controllerRefused);
      EXPECT_EQ(record.dialog.failure.task, taskName(place.task));
      EXPECT_EQ(record.dialog.failure.resultCode, code & 0x0FU);
    }
  }
}

// A task that stays busy beyond its poll limit has no reply: SFWi and SFWs fail with their
// no-result lines, SFWd after its retry; nothing reads DATA as a status.
TEST_F(FaultMatrixTest, BusyBeyondThePollLimitAtEachTask) {
  struct Case {
    sim::Task task;
    unsigned polls;
    const char* line;
  };
  for (const auto& c : {Case{sim::Task::SFWi, 16, "SFWi failed. Returned None"},
                        Case{sim::Task::SFWd, 16, "SFWd Failed with task_result: no result"},
                        Case{sim::Task::SFWs, 301, "sfws_return during sending signature is None"}}) {
    SCOPED_TRACE(taskName(c.task));
    sim::DockOptions options;
    options.busy[c.task] = {c.polls, 0ms};
    const auto record = run(options);
    expectSoundEnd(record, true);
    ASSERT_FALSE(record.dialog.success);
    EXPECT_EQ(record.dialog.failure.code, FailureCode::noReply);
    EXPECT_TRUE(logged("wait_for_command is taking too long"));
    EXPECT_TRUE(logged(c.line));
    if (c.task == sim::Task::SFWd) {
      EXPECT_TRUE(logged("retry sfwd again"));
    }
  }
}

// A controller that goes silent (attached, nothing completes) at each stage: the run fails
// as stopped-answering after a handful of timed-out transfers, so with the real 5 s bound
// it ends well within a minute, and it still tries the reboot.
TEST_F(FaultMatrixTest, ControllerStopsAnsweringAtEachStage) {
  struct Case {
    const char* stage;
    std::size_t from;
    FailureCode code;
  };
  for (const auto& c :
       {Case{"version read", 1, FailureCode::noReply}, Case{"SFWi command", kSfwiFirst, FailureCode::stoppedAnswering},
        Case{"SFWi poll", kSfwiFirst + 1, FailureCode::stoppedAnswering},
        Case{"first block", kBlockFirst, FailureCode::stoppedAnswering},
        Case{"middle block poll", kBlockFirst + 11 + 9, FailureCode::stoppedAnswering},
        Case{"last block read", kBlockFirst + 11 * kBlocks - 1, FailureCode::stoppedAnswering},
        Case{"signature", kSfwsFirst + 3, FailureCode::stoppedAnswering},
        Case{"public key poll", kSfwsFirst + 11 * 11 + 9, FailureCode::stoppedAnswering},
        Case{"reboot", kRebootFirst, FailureCode::none}}) {
    SCOPED_TRACE(c.stage);
    sim::DockOptions options;
    options.silentFrom = c.from;
    const auto record = run(options);
    ASSERT_TRUE(record.finished) << "the run hung";
    EXPECT_EQ(record.dialog.failure.code, c.code);
    EXPECT_EQ(record.dialog.success, c.code == FailureCode::none);
    EXPECT_LE(timedOutTransfers(record), 4U) << "each time-out costs the real bound of 5 s";
    if (c.code == FailureCode::stoppedAnswering) {
      EXPECT_GE(timedOutTransfers(record), 2U) << "the reboot was not tried";
      EXPECT_TRUE(logged("target_reboot: [0, 0]"));
    }
  }
}

// Replies shorter than their content: no reply, never a status or version made of padding.
TEST_F(FaultMatrixTest, ShortReplies) {
  struct Case {
    const char* what;
    std::size_t at;
    FailureCode code;
    const char* title;
  };
  for (const auto& c : {Case{"version read", 1, FailureCode::noReply, update_texts::kVersionFailedTitle},
                        Case{"SFWi reply", kSfwiFirst + 2, FailureCode::noReply, update_texts::kUpdateFailedTitle},
                        Case{"SFWs reply", kSfwsFirst + 10, FailureCode::noReply, update_texts::kUpdateFailedTitle}}) {
    SCOPED_TRACE(c.what);
    sim::DockOptions options;
    options.shortAt = c.at;
    const auto record = run(options);
    expectSoundEnd(record, true);
    EXPECT_FALSE(record.dialog.success);
    EXPECT_EQ(record.dialog.failure.code, c.code);
    EXPECT_EQ(record.dialog.title, c.title);
  }
  // A short SFWd reply is a lost reply: the block is sent again. The dock had taken it, so
  // its image no longer matches the signature; the run must not claim success.
  sim::DockOptions options;
  options.shortAt = kBlockFirst + 10;
  const auto record = run(options);
  expectSoundEnd(record, true);
  EXPECT_TRUE(logged("retry sfwd again"));
}

// The SFW tasks (SFWi, the blocks, the twelve SFWs pieces) that had begun when transfer
// number `at` of a clean run went out: a stop lets exactly these finish.
std::size_t tasksBegunBy(std::size_t at) {
  constexpr std::size_t kTasks = 1 + kBlocks + 12;
  if (at < kSfwiFirst) return 0;
  if (at < kBlockFirst) return 1;
  if (at < kSfwsFirst) return 2 + (at - kBlockFirst) / 11;
  if (at < kRebootFirst) return 2 + kBlocks + (at - kSfwsFirst) / 11;
  return kTasks;
}

bool isCommandWrite(const sim::TransferRecord& t) {
  return t.setup.bmRequestType == 0x40 && t.setup.wValue == 0x1E && t.data.size() == 4;
}

std::size_t sfwTasksSent(const std::vector<sim::TransferRecord>& transfers) {
  return static_cast<std::size_t>(std::count_if(transfers.begin(), transfers.end(), [](const auto& t) {
    return isCommandWrite(t) && std::string(t.data.begin(), t.data.end()).starts_with("SFW");
  }));
}

// Every register write the controller received is whole: the pieces that follow a block's
// first piece (its length in wIndex) fill exactly that length before anything else is sent.
bool everyBlockWhole(const std::vector<sim::TransferRecord>& transfers) {
  std::size_t missing = 0;
  for (const auto& t : transfers) {
    const bool write = t.setup.bmRequestType == 0x40;
    if (missing > 0) {
      if (!write || t.setup.wIndex != 0 || t.data.size() > missing) return false;
      missing -= t.data.size();
    } else if (write) {
      if (t.data.size() > t.setup.wIndex) return false;
      missing = t.setup.wIndex - t.data.size();
    }
  }
  return missing == 0;
}

// A stop (a signal, Quit or Abort) during every transfer of a 4-block update: the task in
// flight finishes as written and no further SFW task goes out; then the reboot follows the
// last task's reply at once, or nothing at all when no SFW task had gone out. A stop after
// the last SFWs began lets the update complete. A stopped run never logs a controller failure.
TEST_F(FaultMatrixTest, StopAtEveryTransferEndsAtATaskBoundary) {
  for (std::size_t at = 1; at <= kCleanRunTransfers; ++at) {
    SCOPED_TRACE("stop during transfer " + std::to_string(at));
    sim::DockOptions options;
    options.latency = 1us;  // lets the test see each transfer as it happens
    const auto record = run(options, StopAt{at});
    ASSERT_TRUE(record.finished) << "the run hung";
    EXPECT_TRUE(everyBlockWhole(record.transfers)) << "a register block was cut";
    const std::size_t begun = tasksBegunBy(at);
    EXPECT_EQ(sfwTasksSent(record.transfers), begun) << "a task began after the stop, or one in flight was cut";
    for (const char* line : {"Flash failed.", "SFWi failed. Returned None", "No sfwd return",
                             "sfws_return during sending signature is None"}) {
      EXPECT_FALSE(logged(line)) << line;
    }
    if (begun == 0) {
      EXPECT_EQ(record.transfers.size(), at) << "something was sent after a stop before flashing";
      EXPECT_EQ(record.dialog.failure.code, FailureCode::interrupted);
      EXPECT_TRUE(logged(kLogStoppedBeforeFlashing));
      continue;
    }
    EXPECT_EQ(lastCommand(record), "DSRT");
    const auto reboot = std::find_if(record.transfers.begin(), record.transfers.end(), [](const auto& t) {
      return t.setup.bmRequestType == 0x40 && t.setup.wValue == 0x1F && t.data == Bytes{0, 0};
    });
    ASSERT_NE(reboot, record.transfers.end());
    ASSERT_NE(reboot, record.transfers.begin());
    const auto& before = *(reboot - 1);
    EXPECT_TRUE(before.setup.bmRequestType == 0xC0 && before.setup.wValue == 0x1F)
        << "the reboot does not follow the last task's reply";
    if (begun == 1 + kBlocks + 12) {
      EXPECT_TRUE(record.dialog.success) << "the last SFWs completed: the update is complete";
      expectSoundEnd(record, true);
    } else {
      EXPECT_EQ(record.dialog.failure.code, FailureCode::interrupted);
      EXPECT_TRUE(logged(kLogUpdateInterrupted));
    }
  }
}

// A further request during a long poll (the signature check can take minutes) ends the wait
// after the register block in flight: the reboot is the very next thing sent, no block is cut.
TEST_F(FaultMatrixTest, SecondStopDuringALongPollRebootsAtOnce) {
  sim::DockOptions options;
  options.latency = 1us;
  options.busy[sim::Task::SFWs] = sim::BusyTime{1000000, std::chrono::hours(1)};
  const std::size_t again = kSfwsFirst + 25;  // both inside the first SFWs piece's polls
  const auto record = run(options, StopAt{kSfwsFirst + 20, again});
  ASSERT_TRUE(record.finished) << "the run hung";
  ASSERT_GT(record.transfers.size(), again);
  EXPECT_EQ(record.transfers[again].setup.wValue, 0x1F) << "the transfer after the second stop is not the reboot's";
  EXPECT_EQ(record.transfers[again].data, (Bytes{0, 0}));
  EXPECT_TRUE(everyBlockWhole(record.transfers));
  EXPECT_EQ(lastCommand(record), "DSRT");
  EXPECT_EQ(record.dialog.failure.code, FailureCode::interrupted);
  EXPECT_FALSE(logged("sfws_return during sending signature is None"));
}

// A dock another program is updating: refused before anything is sent, naming the holder.
TEST_F(FaultMatrixTest, DockHeldByAnotherProgramIsRefusedBeforeAnythingIsSent) {
  run({});  // a dock plugged and found
  ASSERT_TRUE(
      testing::waitUntil([&] { return driver->deviceInfo() && driver->deviceInfo()->id == backend->deviceId(dock); }));
  const auto held = DockLock::tryAcquire(driver->deviceInfo()->node);
  ASSERT_TRUE(held.taken());
  const auto before = dock->transferCount();
  UpdateState state;
  const auto dialog = runUpdateWorker({false, newImage()}, state, {}, {});
  EXPECT_FALSE(dialog.success);
  EXPECT_EQ(dialog.failure.code, FailureCode::busyElsewhere);
  EXPECT_EQ(dialog.title, update_texts::kDockBusyTitle);
  EXPECT_NE(dialog.message.find("(process " + std::to_string(::getpid()) + ")"), std::string::npos) << dialog.message;
  EXPECT_EQ(dock->transferCount(), before) << "something was sent to a dock in use";
}

// A dock held for a moment by another program's short read (a listing): the update waits for
// it and then goes ahead; one held for longer than the wait is reported busy, nothing sent.
TEST_F(FaultMatrixTest, UpdateWaitsForAShortHolderOnly) {
  run({});  // a dock plugged and found
  ASSERT_TRUE(
      testing::waitUntil([&] { return driver->deviceInfo() && driver->deviceInfo()->id == backend->deviceId(dock); }));
  auto held = std::make_shared<DockLockAttempt>(DockLock::tryAcquire(driver->deviceInfo()->node));
  ASSERT_TRUE(held->taken());
  auto release = std::async(std::launch::async, [held] {
    std::this_thread::sleep_for(300ms);
    held->lock.reset();
  });
  UpdateState state;
  const auto dialog = runUpdateWorker({false, newImage()}, state, {}, {});
  release.wait();
  EXPECT_TRUE(dialog.success) << dialog.message;
}

}  // namespace
}  // namespace korvane
