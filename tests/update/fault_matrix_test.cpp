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

// A stop asked for when the dock sees transfer number `at` (counting from 1).
struct StopAt {
  std::size_t at = 0;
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
    if (stop) armStop(*control, stop->at, record);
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
  void armStop(RunControl& control, std::size_t at, RunRecord& record) {
    auto seen = std::make_shared<std::atomic<std::size_t>>(0);
    dock->setLatencySleeper([seen, at, &control, &record](std::chrono::microseconds) {
      if (seen->fetch_add(1) + 1 != at) return;
      record.stopRequestedAfter = at;
      control.requestStop();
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

// A stop (a signal, Quit) at a spread of transfers: streaming ends at the next transfer, the
// reboot is the very next thing sent, and the log says the update was interrupted.
TEST_F(FaultMatrixTest, StopAtASpreadOfTransfers) {
  for (const std::size_t at : {kSfwiFirst, kSfwiFirst + 2, kBlockFirst, kBlockFirst + 4, kBlockFirst + 11 * 2 + 9,
                               kSfwsFirst, kSfwsFirst + 5, kSfwsFirst + 11 * 7 + 10, kRebootFirst - 2}) {
    SCOPED_TRACE("stop during transfer " + std::to_string(at));
    sim::DockOptions options;
    options.latency = 1us;  // lets the test see each transfer as it happens
    const auto record = run(options, StopAt{at});
    expectSoundEnd(record, true);
    ASSERT_FALSE(record.dialog.success);
    EXPECT_EQ(record.dialog.failure.code, FailureCode::interrupted);
    EXPECT_TRUE(logged(kLogUpdateInterrupted));
    ASSERT_GT(record.transfers.size(), at);
    const auto& next = record.transfers[at];
    EXPECT_EQ(next.setup.wValue, 0x1F) << "the transfer after the stop is not the reboot's data";
    EXPECT_EQ(next.data, (Bytes{0, 0}));
    EXPECT_EQ(record.transfers.size(), at + 3) << "more than the reboot went out after the stop";
  }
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

}  // namespace
}  // namespace korvane
