/*
 * Drives the update workflow against the virtual dock and checks what each press produces: the
 * window calls, the system log lines, the 4CC commands, the transfers and the pauses. The test
 * thread acts as the GUI thread. It presses Next or the version button, then finishRun() runs what
 * the worker posts until the final dialog arrives. Every run has to reach that dialog before the
 * next press or before teardown. Failure cases share one parameterized table, and each row's dock
 * behaviour is set through a dockOptions() override. The concurrency cases either park the worker
 * at its first 1.0 s pause with the GateSleeper or act from the worker during its profile lookup.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "workflow_fixture.h"

namespace korvane::testing {
namespace {

using Calls = std::vector<std::vector<std::string>>;

// The same alert text ends both no-dock rows, the version-read failure and the access probe's
// fallback.
const std::string kNoDockMessage = "No dock is connected.\nCheck your connection and try again.";
const std::vector<std::string> kHandOver{"setExitEnabled", "false"};

// Expected window calls for a run that got past the path checks: the path read, then Exit and Next
// disabled and the progress dialog shown, then tail. The version query passes readsPath false
// because it never reads the path. With the default, handOverThen({{"closeProgressDialog"}}) gives
// five entries.
Calls handOverThen(Calls tail, bool readsPath = true) {
  Calls calls;
  if (readsPath) calls.push_back({"binPathText"});
  calls.push_back({"setExitEnabled", "false"});
  calls.push_back({"setNextEnabled", "false"});
  calls.push_back({"showProgressDialog"});
  calls.insert(calls.end(), tail.begin(), tail.end());
  return calls;
}

// --- Before the hand-over: the path and the file --------------------------------------

TEST_F(WorkflowTest, EmptyPathShowsOnlyTheNoFileBox) {
  // An empty path is refused on the GUI thread before any hand-over: there is no log line, no
  // pause, and no run is left under way.
  window.binPath = "";
  workflow->processFirmwareUpdate(false);
  EXPECT_EQ(guiCalls(),
            (Calls{{"binPathText"},
                   {"showMessageBox", "No BIN file selected.", "Please choose a BIN file before clicking Next."}}));
  EXPECT_TRUE(systemLogLines().empty());
  EXPECT_TRUE(sleeper.sleeps().empty());
  EXPECT_FALSE(workflow->runUnderWay());
}

TEST_F(WorkflowTest, UnusableFilesShowOnlyTheLoadBoxAndKeepTheEarlierImage) {
  // With no driver the first run ends quickly at the no-dock alert, but it has already loaded the
  // image, so binData holds a known good value to compare against later.
  global_driver.store(nullptr);  // a quick first run that loads a good image
  const Bytes good = signedImage(64);
  pressNext(good);
  finishRun();

  // Four unusable paths follow: a missing file, a directory, a FIFO, and a file one byte over 16
  // MiB.
  const auto fifo = files.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto big = files.write("big.bin", "");
  // truncate grows the empty file to 16 * 1024 * 1024 + 1 = 16777217 bytes without writing any
  // data.
  ASSERT_EQ(::truncate(big.c_str(), 16 * 1024 * 1024 + 1), 0);
  for (const auto& path :
       {(files.path() / "missing.bin").string(), files.path().string(), fifo.string(), big.string()}) {
    window.clear();
    // The log and the window record are cleared for each path, so every check sees only that one
    // press.
    clearRecords();
    window.binPath = path;
    workflow->processFirmwareUpdate(false);
    EXPECT_EQ(guiCalls(), (Calls{{"binPathText"},
                                 {"showMessageBox", "Failed to load BIN file.",
                                  "Cannot load the selected BIN file. Please choose a different file and try again."}}))
        << path;
    EXPECT_TRUE(systemLogLines().empty()) << path;
    // A refused load leaves the image from the earlier run in state.
    EXPECT_EQ(workflow->state().binData(), good) << path;
  }
  // Only the first run paused, so none of the refused paths started a worker.
  EXPECT_EQ(sleeper.sleeps().size(), 1U);  // the first run's only
}

// A path pasted with spaces around it or dropped in as a file:// URL is the file it names.
TEST_F(WorkflowTest, PathsAsPeopleTypeThemAreLoaded) {
  // With no driver, each run loads the file and then ends at the no-dock alert.
  global_driver.store(nullptr);
  const Bytes image = signedImage(64);
  const auto file = files.write("my image.bin", std::string(image.begin(), image.end())).string();
  std::string url = "file://" + file;
  url.replace(url.find(' '), 1, "%20");
  // The first form has two leading spaces and a trailing newline, which must be trimmed for the
  // path to name the file.
  for (const auto& typed : {"  " + file + "\n", url}) {
    window.clear();
    clearRecords();
    window.binPath = typed;
    workflow->processFirmwareUpdate(false);
    finishRun();
    EXPECT_EQ(workflow->state().binData(), image) << typed;
  }
}

// --- The failure table ------------------------------------------------------------------

enum class Setup { NoDriver, ControllerAbsent, VersionReadFails, SignatureRefused, ImageTooShort };

// One way a run can fail: the setup that provokes it, the log lines, the title and message of the
// final dialogErrorStop, and the 4CC commands the dock received.
struct FailureRow {
  const char* name;
  Setup setup;
  std::vector<std::string> systemLog;
  std::string title;
  std::string message;
  std::vector<std::string> commands;  // 4CC commands the dock received
};

class FailureTableTest : public WorkflowTest, public ::testing::WithParamInterface<FailureRow> {
 protected:
  // stallAt = 1 makes the version read fail, and wrongKey makes the dock refuse the image's
  // signature.
  sim::DockOptions dockOptions() override {
    auto options = WorkflowTest::dockOptions();
    if (GetParam().setup == Setup::VersionReadFails) options.stallAt = 1;
    if (GetParam().setup == Setup::SignatureRefused) options.wrongKey = true;
    return options;
  }
};

TEST_P(FailureTableTest, EndsWithItsLogLinesAndAlert) {
  const auto& row = GetParam();
  if (row.setup == Setup::NoDriver) global_driver.store(nullptr);
  // The dock is unplugged and the test waits until the driver has dropped it, so the run sees a
  // driver with no current device.
  if (row.setup == Setup::ControllerAbsent) {
    backend->unplug(dock);
    ASSERT_TRUE(waitUntil([&] { return !driver->deviceInfo().has_value(); }));
  }
  // 771 bytes of 0x01 make an image too short to flash, and its row expects only DSRT to reach the
  // dock.
  pressNext(row.setup == Setup::ImageTooShort ? Bytes(771, 0x01) : signedImage(256));
  finishRun();

  EXPECT_EQ(systemLogLines(), row.systemLog);
  EXPECT_EQ(guiCalls(), handOverThen({{"dialogErrorStop", row.title, row.message}}));
  EXPECT_EQ(commandsSent(*dock), row.commands);
  // Only setups that found a controller make any transfer, and they look up the profile exactly
  // once.
  const bool probed = row.setup != Setup::NoDriver && row.setup != Setup::ControllerAbsent;
  EXPECT_EQ(dock->transfers().empty(), !probed) << "usb_read is made only once the controller is found";
  EXPECT_EQ(profileLookups.load(), probed ? 1 : 0);
  ASSERT_FALSE(sleeper.sleeps().empty());
  // Whatever the failure, the run's first pause is the 1.0 s settle time.
  EXPECT_EQ(sleeper.sleeps().front().seconds, 1.0);
}

// Log of a run that found the default dock and read its version 0100.
const std::vector<std::string> kFound{"Next Click", "Checking if device exists.",
                                      "Device found. Out customer version: 0100"};

// Each row's name becomes the test's suffix, e.g.
// Rows/FailureTableTest.EndsWithItsLogLinesAndAlert/SignatureRefused. The SignatureRefused row
// expects one SFWi, four SFWd, twelve SFWs and then DSRT, so a refused signature still ends with
// the reboot command.
INSTANTIATE_TEST_SUITE_P(
    Rows, FailureTableTest,
    ::testing::Values(FailureRow{"NoDriver",
                                 Setup::NoDriver,
                                 {"Next Click", "Checking if device exists.", "No dock detected"},
                                 "No dock detected.",
                                 kNoDockMessage,
                                 {}},
                      FailureRow{"ControllerAbsent",
                                 Setup::ControllerAbsent,
                                 {"Next Click", "Checking if device exists.", "No dock detected"},
                                 "No dock detected.",
                                 kNoDockMessage,
                                 {}},
                      FailureRow{"VersionReadFails",
                                 Setup::VersionReadFails,
                                 {"Next Click", "Checking if device exists.", "Failed to read device version."},
                                 "Failed to read device version.",
                                 kNoDockMessage,
                                 {}},
                      FailureRow{"SignatureRefused",
                                 Setup::SignatureRefused,
                                 kFound,
                                 "Firmware update failed",
                                 "Failed to flash VAD firmware. Please try again.",
                                 {"SFWi", "SFWd", "SFWd", "SFWd", "SFWd", "SFWs", "SFWs", "SFWs", "SFWs", "SFWs",
                                  "SFWs", "SFWs", "SFWs", "SFWs", "SFWs", "SFWs", "SFWs", "DSRT"}},
                      FailureRow{"ImageTooShort",
                                 Setup::ImageTooShort,
                                 kFound,
                                 "Firmware update failed",
                                 "Failed to flash VAD firmware. Please try again.",
                                 {"DSRT"}}),
    [](const auto& param) { return std::string(param.param.name); });

// --- Successful runs ----------------------------------------------------------------------

TEST_F(WorkflowTest, VersionQueryShowsTheVersionAndSendsNothingElse) {
  // The path is set but never read, because the version query skips the file entirely.
  window.binPath = "/never/read";
  pressVersion();
  finishRun();

  EXPECT_EQ(guiCalls(), handOverThen({{"dialogErrorStop", "", "Current version: 0100."}}, false));
  EXPECT_EQ(systemLogLines(), kFound);
  // The only transfer is the vendor device-to-host read (bmRequestType 0xC0) with bRequest 0xFE,
  // wValue 6 and wIndex 0.
  ASSERT_EQ(dock->transfers().size(), 1U);
  const auto read = dock->transfers().front();
  EXPECT_EQ(read.setup.bmRequestType, 0xC0);
  EXPECT_EQ(read.setup.bRequest, 0xFE);
  EXPECT_EQ(read.setup.wValue, 6);
  EXPECT_EQ(read.setup.wIndex, 0);
  EXPECT_EQ(workflow->state().strVersion(), "0100");
  // No image is loaded by a version query.
  EXPECT_FALSE(workflow->state().binData().has_value());
}

class VersionTextTest : public WorkflowTest {
 protected:
  sim::DockOptions dockOptions() override {
    auto options = WorkflowTest::dockOptions();
    options.version = 0x010A;  // the reply begins 0x0A, 0x01
    return options;
  }
};

// Version 0x010A prints as 010A: the reply's byte one (0x01) comes first, and each byte is two
// upper-case hex digits.
TEST_F(VersionTextTest, ByteOneComesFirstInUpperCase) {
  pressVersion();
  finishRun();
  EXPECT_EQ(window.calls().back().args, (std::vector<std::string>{"", "Current version: 010A."}));
}

// Sleep is held off from before the first SFWi until after the reboot, and only for a flash.
TEST_F(WorkflowTest, SleepIsHeldOffForTheFlashAndTheReboot) {
  std::vector<std::string> events;
  std::mutex eventsMutex;
  // Each event is tagged with the dock's transfer count at that moment, which places the hold and
  // the release within the run.
  const auto note = [&](std::string event) {
    std::lock_guard lock(eventsMutex);
    events.push_back(std::move(event) + " after " + std::to_string(dock->transferCount()) + " transfers");
  };
  // The factory is called when sleep is to be held off, and the SleepInhibition it returns runs
  // its callback on release.
  workflow->setKeepAwake([&] {
    note("held");
    return SleepInhibition([&] { note("released"); });
  });

  pressVersion();
  finishRun();
  EXPECT_TRUE(events.empty()) << "the version query flashes nothing";

  pressNext(signedImage(1000, 0x0201));
  finishRun();
  // Two transfers come before the hold: the earlier query's version read and this run's own. The
  // hold therefore follows the version read and precedes every 4CC command.
  const std::size_t versionRead = 2;  // the query's read and this run's
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0], "held after " + std::to_string(versionRead) + " transfers");
  // The release comes after the last transfer, which is the DSRT reboot.
  EXPECT_EQ(events[1], "released after " + std::to_string(dock->transferCount()) + " transfers");
  EXPECT_EQ(commandsSent(*dock).back(), "DSRT");
}

TEST_F(WorkflowTest, SuccessfulUpdateFlashesRebootsAndShowsTheSuccessDialog) {
  const Bytes image = signedImage(1000, 0x0201);
  pressNext(image);
  finishRun();

  EXPECT_EQ(guiCalls(), handOverThen({{"closeProgressDialog"}, {"showCustomDialog"}}));
  EXPECT_EQ(systemLogLines(), kFound);
  EXPECT_EQ(commandsSent(*dock).back(), "DSRT");
  EXPECT_EQ(dock->rebootCount(), 1U);
  // The dock now reports the image's 0x0201, so the flash took effect before the reboot.
  EXPECT_EQ(dock->version(), 0x0201);
  EXPECT_EQ(workflow->state().binData(), image);

  const auto reports = window.progressReports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().title, "secure_update complete SUCCESS");
  EXPECT_EQ(reports.back().progress, 100.0);
  const auto status = window.statusLines();
  ASSERT_FALSE(status.empty());
  // The first status line already shows 1.0% and the version read before the flash; it is built by
  // progressStatusText.
  EXPECT_EQ(status.front(), "Updating firmware from version: 0100 (1.0%)");
  EXPECT_EQ(status.back(), "Finalizing update...");
}

// The GUI thread makes every window call but the progress callback; the worker makes the
// 1.0 s pause first (before "Checking if device exists.") and every progress report.
TEST_F(WorkflowTest, EachCallHappensOnItsThread) {
  std::vector<std::string> logAtFirstSleep;
  // The hook runs on the worker inside the first pause. Its log snapshot holding only "Next Click"
  // shows that the pause precedes the device check.
  sleeper.onFirstSleep = [&] { logAtFirstSleep = systemLogLines(); };
  pressNext(signedImage(200));
  finishRun();

  // Every recorded window call, the progress callback excepted, ran on the GUI thread.
  for (const auto& call : window.calls()) EXPECT_EQ(call.thread, guiThread) << call.name;
  const auto sleeps = sleeper.sleeps();
  ASSERT_FALSE(sleeps.empty());
  const auto worker = sleeps.front().thread;
  EXPECT_NE(worker, guiThread);
  EXPECT_EQ(sleeps.front().seconds, 1.0);
  EXPECT_EQ(logAtFirstSleep, (std::vector<std::string>{"Next Click"}));
  ASSERT_FALSE(window.progressReports().empty());
  for (const auto& report : window.progressReports()) EXPECT_EQ(report.thread, worker) << report.title;
}

// --- One run at a time, on one controller -------------------------------------------------

TEST_F(WorkflowTest, SecondPressDuringARunIsRefusedWithoutDisturbingIt) {
  // Holding the first pause parks the version query's worker, so the next presses arrive while it
  // is under way.
  sleeper.holdFirst();
  pressVersion();
  sleeper.waitUntilHeld();
  const auto callsBefore = window.calls().size();
  const auto logBefore = systemLogLines();

  pressVersion();
  pressNext(signedImage(64));
  // A refused press does not even read the path.
  EXPECT_EQ(window.calls().size(), callsBefore) << "not even the path is read";
  EXPECT_EQ(systemLogLines(), logBefore);
  EXPECT_FALSE(workflow->state().binData().has_value());

  sleeper.release();
  finishRun();
  EXPECT_EQ(guiCalls(), handOverThen({{"dialogErrorStop", "", "Current version: 0100."}}, false));
  // The refused Next press sent nothing; the one transfer is the query's version read.
  EXPECT_EQ(dock->transfers().size(), 1U);

  // Once the run has ended, a press is accepted again and gives the same calls.
  window.clear();  // once it has ended, the next run starts
  pressVersion();
  finishRun();
  EXPECT_EQ(guiCalls(), handOverThen({{"dialogErrorStop", "", "Current version: 0100."}}, false));
}

// The newcomer becomes the driver's current device mid-run, but the run's transfers and
// its reboot stay with the controller it started on.
TEST_F(WorkflowTest, NewcomerAnnouncedMidRunGetsNoTransfers) {
  std::shared_ptr<sim::ControllerModel> newcomer;
  // This runs on the worker after the run has bound the first dock. A second dock is plugged, and
  // the test waits until the driver names it current.
  onProfileLookup = [&] {
    newcomer = backend->plug(dockOptions());
    ASSERT_TRUE(
        waitUntil([&] { return driver->deviceInfo() && driver->deviceInfo()->id == backend->deviceId(newcomer); }));
  };
  pressNext(signedImage(300, 0x0202));
  finishRun();

  EXPECT_EQ(window.calls().back().name, "showCustomDialog");
  ASSERT_NE(newcomer, nullptr);
  // All transfers and the reboot went to the bound dock, which now reports the image's 0x0202.
  EXPECT_TRUE(newcomer->transfers().empty());
  EXPECT_EQ(newcomer->rebootCount(), 0U);
  EXPECT_EQ(dock->rebootCount(), 1U);
  EXPECT_EQ(dock->version(), 0x0202);
}

TEST_F(WorkflowTest, TransfersFailOnceTheBoundControllerIsGone) {
  std::shared_ptr<sim::ControllerModel> newcomer;
  // Inside the lookup, a replacement is plugged and then the bound dock is unplugged. The wait
  // ends once the replacement is the only attached device, so the version read that follows has no
  // bound controller.
  onProfileLookup = [&] {
    const auto first = backend->deviceId(dock);
    newcomer = backend->plug(dockOptions());
    backend->unplug(dock);
    ASSERT_TRUE(waitUntil([&] {
      const auto attached = driver->attachedDevices();
      return attached.size() == 1 && attached.front().id != first;
    }));
  };
  pressVersion();
  finishRun();

  EXPECT_EQ(window.calls().back().args, (std::vector<std::string>{"Failed to read device version.", kNoDockMessage}));
  ASSERT_NE(newcomer, nullptr);
  EXPECT_TRUE(newcomer->transfers().empty());
  // The failed read leaves the version string empty.
  EXPECT_EQ(workflow->state().strVersion(), "");
}

// A controller that is attached but may not be opened is named, with what to do, in place
// of the no-dock alert; with nothing attached the no-dock alert stays exactly as it was.
TEST_F(WorkflowTest, ControllerThatCannotBeOpenedIsReportedInPlaceOfNoDock) {
  // With no dock attached, the access probe decides the alert. A diagnosis string replaces the
  // no-dock title and message and is appended to the log, while nullopt keeps the usual no-dock
  // alert.
  backend->unplug(dock);
  ASSERT_TRUE(waitUntil([&] { return !driver->deviceInfo().has_value(); }));
  const std::string diagnosis = "A dock's controller is attached (port 1-2) but this account may not open it.";
  for (const bool attached : {true, false}) {
    window.clear();
    clearRecords();
    workflow->setAccessProbe([&]() -> std::optional<std::string> {
      if (!attached) return std::nullopt;
      return diagnosis;
    });
    pressNext(signedImage(64));
    finishRun();
    if (attached) {
      EXPECT_EQ(guiCalls(), handOverThen({{"dialogErrorStop", "The dock cannot be opened.", diagnosis}}));
      EXPECT_EQ(systemLogLines(),
                (std::vector<std::string>{"Next Click", "Checking if device exists.", "No dock detected", diagnosis}));
    } else {
      EXPECT_EQ(guiCalls(), handOverThen({{"dialogErrorStop", "No dock detected.", kNoDockMessage}}));
    }
  }
}

// Quit or Abort confirmed, or a signal, before the flash began (during the dock query): the
// run ends before anything is written, the dock is left as it was (no task, no reboot), and
// the log says so, before the program may exit.
TEST_F(WorkflowTest, StoppingARunBeforeTheFlashLeavesTheDockUntouched) {
  // The stop is made from the worker during the profile lookup, which comes before the version
  // read.
  onProfileLookup = [&] { workflow->stopRun(); };  // a run whose flash has not begun yet
  // Holding and then releasing the first pause makes sure the worker is under way before the test
  // waits on the stop.
  sleeper.holdFirst();
  pressNext(signedImage(64 * 64));
  sleeper.waitUntilHeld();
  sleeper.release();
  // stopRunAndWait is expected to report that the worker ended within 20 s.
  ASSERT_TRUE(workflow->stopRunAndWait(std::chrono::seconds(20)));
  EXPECT_FALSE(workflow->runUnderWay());
  EXPECT_EQ(commandsSent(*dock), std::vector<std::string>{}) << "a task or the reboot went out after the stop";
  // No transfer at all reached the dock, not even the version read.
  EXPECT_EQ(dock->transferCount(), 0U) << "the version was read after the stop";
  // The stopped run still posts its final dialog, which has to be run; it shows the flash-failure
  // alert.
  finishRun();
  EXPECT_EQ(window.calls().back().args,
            (std::vector<std::string>{"Firmware update failed", "Failed to flash VAD firmware. Please try again."}));
}

}  // namespace
}  // namespace korvane::testing
