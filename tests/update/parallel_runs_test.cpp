// Four docks updated at once, one worker and one bound link each: one dock refuses the
// signature with a result code, one leaves the bus in the middle of its image. The other
// two must end with exactly the image in their flash; the results say which failed and
// why; every protocol line names its dock.
#include "update/parallel_runs.h"

#include <gtest/gtest.h>

#include "protocol/bin_image.h"
#include "support/signed_image.h"
#include "support/virtual_dock_fixture.h"

namespace korvane::testing {
namespace {

using namespace std::chrono_literals;

class ParallelRunsTest : public VirtualDockTest {
 protected:
  std::shared_ptr<sim::ControllerModel> plug(sim::DockOptions options) {
    options.rebootDelay = 0ms;
    auto model = backend->plug(std::move(options));
    EXPECT_TRUE(waitUntil([&] { return bindController(model).has_value(); }));
    return model;
  }

  std::optional<USBDevice> bindController(const std::shared_ptr<sim::ControllerModel>& model) {
    const auto id = backend->deviceId(model);
    for (const auto& device : driver->attachedDevices()) {
      if (id && device.id == *id) return device;
    }
    return std::nullopt;
  }

  DockRunResult resultFor(const std::vector<DockRunResult>& results, const USBDevice& device) {
    for (const auto& r : results) {
      if (r.device.id == device.id) return r;
    }
    ADD_FAILURE() << "no result for " << device.location;
    return {};
  }
};

TEST_F(ParallelRunsTest, FourDocksAtOnceWithOneRefusedAndOneUnplugged) {
  sim::DockOptions refusing;
  refusing.failures.push_back({sim::Task::SFWs, 12, 0});
  sim::DockOptions leaving;
  leaving.unplugAfter = 200;  // well inside the image's SFWd blocks
  const auto second = plug({});
  const auto refuser = plug(refusing);
  const auto leaver = plug(leaving);
  const std::vector<USBDevice> docks{*bindController(dock), *bindController(second), *bindController(refuser),
                                     *bindController(leaver)};
  const Bytes image = signedTestImage(8192, 0x0202);
  const Bytes firmware(image.begin() + static_cast<std::ptrdiff_t>(kImageOffset), image.end());

  ParallelRuns runs(driver, docks, SharedImage(image));
  runs.start();
  ASSERT_TRUE(runs.waitFor(60s));
  const auto results = runs.results();

  for (const auto& good : {docks[0], docks[1]}) {
    const auto r = resultFor(results, good);
    EXPECT_TRUE(r.updated) << good.location << ": " << r.message;
    EXPECT_EQ(r.oldVersion, "0100");
    EXPECT_EQ(r.failure.code, FailureCode::none);
  }
  EXPECT_EQ(dock->flash(), firmware);
  EXPECT_EQ(second->flash(), firmware);
  EXPECT_EQ(dock->rebootCount(), 1U);
  EXPECT_EQ(second->rebootCount(), 1U);

  const auto refused = resultFor(results, docks[2]);
  EXPECT_FALSE(refused.updated);
  EXPECT_EQ(refused.failure.code, FailureCode::controllerRefused);
  EXPECT_EQ(refused.failure.task, "SFWs");
  EXPECT_EQ(refused.failure.resultCode, 12U);
  EXPECT_FALSE(refused.message.empty());
  EXPECT_EQ(refuser->rebootCount(), 1U) << "a failed dock is rebooted all the same";

  const auto unplugged = resultFor(results, docks[3]);
  EXPECT_FALSE(unplugged.updated);
  EXPECT_EQ(unplugged.failure.code, FailureCode::unplugged);
  EXPECT_EQ(unplugged.failure.task, "SFWd");

  // Every protocol line of the four runs names its dock.
  for (const auto& line : consoleLines()) {
    if (line.starts_with("Checking for TI SOC")) continue;
    const bool labelled = std::any_of(docks.begin(), docks.end(),
                                      [&](const USBDevice& d) { return line.starts_with("[" + d.location + "] "); });
    EXPECT_TRUE(labelled) << line;
  }
}

// One dock alone keeps the lines exactly as a single run writes them.
// The caller, polling while the runs go, gets every report of each dock once and in order,
// and the version each dock had.
TEST_F(ParallelRunsTest, EveryProgressReportReachesTheCallerOnce) {
  const auto second = plug({});
  const std::vector<USBDevice> docks{*bindController(dock), *bindController(second)};
  ParallelRuns runs(driver, docks, SharedImage(signedTestImage(4096, 0x0202)));
  std::vector<std::vector<ProgressReport>> seen(docks.size());
  std::vector<std::string> versions(docks.size());
  const auto take = [&] {
    for (std::size_t i = 0; i < docks.size(); ++i) {
      auto progress = runs.takeProgress(i);
      seen[i].insert(seen[i].end(), progress.reports.begin(), progress.reports.end());
      if (!progress.oldVersion.empty()) versions[i] = progress.oldVersion;
    }
  };
  runs.start();
  while (!runs.waitFor(2ms)) take();
  take();
  for (std::size_t i = 0; i < docks.size(); ++i) {
    EXPECT_EQ(versions[i], "0100");
    ASSERT_FALSE(seen[i].empty());
    std::vector<std::size_t> blocks;
    for (const auto& report : seen[i]) {
      if (report.stage == UpdateStage::streaming) blocks.push_back(report.blocksDone);
    }
    std::vector<std::size_t> expected(64);  // 4096 bytes: blocks 0 to 63, each reported once
    for (std::size_t b = 0; b < expected.size(); ++b) expected[b] = b;
    EXPECT_EQ(blocks, expected) << "dock " << i;
    EXPECT_EQ(seen[i].back().stage, UpdateStage::done);
  }
}

TEST_F(ParallelRunsTest, OneDockLogsItsLinesUnlabelled) {
  ParallelRuns runs(driver, {*bindController(dock)}, SharedImage(signedTestImage(256, 0x0202)));
  runs.start();
  ASSERT_TRUE(runs.waitFor(60s));
  EXPECT_TRUE(runs.results().front().updated);
  const auto lines = consoleLines();
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) EXPECT_FALSE(line.starts_with("[")) << line;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "SWFs completed SUCCESSFULLY"), lines.end());
}

}  // namespace
}  // namespace korvane::testing
