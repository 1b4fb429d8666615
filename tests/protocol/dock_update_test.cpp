// The signed update against the in-process virtual dock: a whole run, its transfer count, and
// the failure paths as a table of faults injected into the dock.
#include <gtest/gtest.h>

#include "protocol/scripted_controller.h"
#include "protocol/sequence_support.h"
#include "protocol/tasks.h"
#include "protocol/update_sequence.h"
#include "support/signed_image.h"
#include "support/virtual_dock_fixture.h"

namespace korvane {
namespace {

using testing::ProgressRecorder;
using testing::ProgressReport;
using testing::SentCommand;
using Lines = std::vector<std::string>;

// The commands the dock received, joined from its transfer record.
std::vector<SentCommand> dockCommands(const sim::ControllerModel& dock) {
  // Rebuilds the dock's own record as recorded transfers, each marked ok and with wLength set to
  // its data size, so the shared command parser can read it.
  std::vector<testing::RecordedTransfer> transfers;
  for (const auto& t : dock.transfers()) transfers.push_back({t.setup, t.data.size(), t.data, true});
  return testing::sentCommands(transfers);
}

std::size_t countOf(const std::vector<SentCommand>& commands, const std::string& name) {
  return static_cast<std::size_t>(
      std::count_if(commands.begin(), commands.end(), [&](const SentCommand& c) { return c.command == name; }));
}

// After an update the dock's flash is expected to equal the file without its first 772 bytes.
Bytes firmwareOf(const Bytes& bin) { return Bytes(bin.begin() + 772, bin.end()); }

class DockUpdateTest : public testing::VirtualDockTest {
 protected:
  ProgressRecorder progress;
};

TEST_F(DockUpdateTest, WholeSignedUpdateWritesTheImageAndTheSignatureIsAccepted) {
  const Bytes bin = testing::signedTestImage(64 * 64, 0x0201);
  // A version read through the driver must succeed before the update starts.
  ASSERT_TRUE(driver->usb_read(0xC0, 0xFE, 0x06, 0, 9));
  EXPECT_TRUE(secure_update_binary(bin, progress.callback(), "pss"));
  EXPECT_TRUE(dock->signatureAccepted());
  slave_reboot(0);
  // The reboot completes later; waitUntil keeps checking until the dock has rebooted once and is
  // back on the bus.
  ASSERT_TRUE(testing::waitUntil([&] { return dock->rebootCount() == 1 && dock->onBus(); }));
  EXPECT_EQ(dock->flash(), firmwareOf(bin));
  EXPECT_EQ(dock->version(), 0x0201);
  ASSERT_FALSE(progress.reports.empty());
  EXPECT_EQ(progress.reports.back(), ProgressReport("secure_update complete SUCCESS", 100.0));
  const auto lines = consoleLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "SWFs completed SUCCESSFULLY"), lines.end());
  EXPECT_EQ(lines.back(), "target_reboot: [0, 0]");
}

// Version read, update and reboot with every command finishing at once: 11 transfers per
// block, 4 per repeated block, 139 for the rest.
TEST_F(DockUpdateTest, TransferCountOfAWholeRun) {
  const Bytes bin = testing::signedTestImage(64 * 24, std::nullopt, sim::ImagePattern::Mixed);
  const auto blocks = grouper(firmwareOf(bin), 0xFF, 64);
  std::size_t repeats = 0;
  // A block equal to the one before it counts as a repeat, and the first block is compared with an
  // all-0xFF block.
  Bytes previous(64, 0xFF);
  for (const auto& b : blocks) {
    if (b == previous) {
      ++repeats;
    } else {
      previous = b;
    }
  }
  ASSERT_GT(repeats, 0U);
  ASSERT_TRUE(driver->usb_read(0xC0, 0xFE, 0x06, 0, 9));
  ASSERT_TRUE(secure_update_binary(bin, {}, "pss"));
  slave_reboot(0);
  // Each repeat costs 4 transfers instead of 11, that is 7 fewer; for example, 24 blocks with 3
  // repeats expect 11*24 - 7*3 + 139 = 382.
  EXPECT_EQ(dock->transfers().size(), 11 * blocks.size() - 7 * repeats + 139);
  // Every block, repeated or not, still sends one SFWd.
  EXPECT_EQ(countOf(dockCommands(*dock), "SFWd"), blocks.size());
  // Every command finishes on its first poll, so nothing sleeps.
  EXPECT_TRUE(sleeps().empty());
}

// One injected failure: the faults for the dock, an optional transfer index from which the dock
// stops replying, whether the update should succeed, the console lines it must end with, and how
// many SFWd and SFWs commands the dock should receive.
struct FaultCase {
  const char* name;
  std::vector<sim::TaskFault> faults;
  std::optional<std::size_t> stallAt;  // from the first transfer of the update
  bool succeeds;
  Lines lastLines;
  std::size_t sfwd;  // SFWd commands the dock received
  std::size_t sfws;
};

constexpr std::size_t kBlocks = 4;  // distinct blocks: 3 + 11 per block transfers before SFWs

class DockFaultTest : public DockUpdateTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // Builds the dock with this case's faults and stall point on top of the fixture's usual options.
  sim::DockOptions dockOptions() override {
    auto options = VirtualDockTest::dockOptions();
    options.failures = GetParam().faults;
    options.stallAt = GetParam().stallAt;
    return options;
  }
};

TEST_P(DockFaultTest, EndsWithItsLogLinesAndSendsOnlyWhatItShould) {
  const auto& c = GetParam();
  const Bytes bin = testing::signedTestImage(64 * kBlocks, std::nullopt, sim::ImagePattern::Random);
  EXPECT_EQ(secure_update_binary(bin, progress.callback(), "pss"), c.succeeds);
  auto lines = consoleLines();
  // The read-back line's leading byte is the dock's own; its status byte shows in the last line.
  std::erase_if(lines, [](const std::string& l) { return l.starts_with("SFWs: read_back: ["); });
  ASSERT_GE(lines.size(), c.lastLines.size());
  // Only the tail is compared, the last lastLines.size() lines after the read-back lines are
  // removed.
  EXPECT_EQ(Lines(lines.end() - static_cast<std::ptrdiff_t>(c.lastLines.size()), lines.end()), c.lastLines);
  const auto commands = dockCommands(*dock);
  EXPECT_EQ(countOf(commands, "SFWd"), c.sfwd);
  EXPECT_EQ(countOf(commands, "SFWs"), c.sfws);
  // Success is also judged by the last progress report: the 100 percent completion report must
  // appear exactly when the update succeeds.
  const bool completed =
      !progress.reports.empty() && progress.reports.back() == ProgressReport("secure_update complete SUCCESS", 100.0);
  EXPECT_EQ(completed, c.succeeds);
}

// Counted from the first update transfer: 3, plus 11 for each of the 4 blocks, plus 11 more, which
// is 58. Stalling the dock from there leaves the first SFWs without a reply.
const std::size_t kFirstSfwsRead = 3 + 11 * kBlocks + 11;

// SfwdFailsOnceThenSucceeds expects one extra SFWd for the retried block and still succeeds. The
// twice-failing cases stop after one retry and name the result or give it in hex.
INSTANTIATE_TEST_SUITE_P(
    Faults, DockFaultTest,
    ::testing::Values(
        FaultCase{"SfwiFailure",
                  {{sim::Task::SFWi, 4, 1}},
                  {},
                  false,
                  {"SFWi returned: 0x4", "SFWi Failed with task_result: 0x4", "Flash failed."},
                  0,
                  0},
        FaultCase{"SfwiUnknownCode",
                  {{sim::Task::SFWi, 3, 1}},
                  {},
                  false,
                  {"SFWi returned: 0x3", "SFWi Failed with task_result: FAIL_UNKNOWN_ERROR", "Flash failed."},
                  0,
                  0},
        FaultCase{"SfwiNoReply", {}, 3, false, {"SFWi failed. Returned None", "Flash failed."}, 0, 0},
        FaultCase{"SfwdFailsOnceThenSucceeds",
                  {{sim::Task::SFWd, 4, 2}},
                  {},
                  true,
                  {"SWFs completed SUCCESSFULLY"},
                  kBlocks + 1,
                  12},
        FaultCase{"SfwdFailsTwiceNamed",
                  {{sim::Task::SFWd, 7, 2}, {sim::Task::SFWd, 7, 3}},
                  {},
                  false,
                  {"Writing SFWd chunk 1", "retry sfwd again", "SFWd Failed with task_result: FAIL_TOO_MUCH_DATA",
                   "Flash failed."},
                  3,
                  0},
        FaultCase{"SfwdFailsTwiceUnnamed",
                  {{sim::Task::SFWd, 5, 1}, {sim::Task::SFWd, 12, 2}},
                  {},
                  false,
                  {"Writing SFWd chunk 0", "retry sfwd again", "SFWd Failed with task_result: 0xC", "Flash failed."},
                  2,
                  0},
        FaultCase{"SfwsSignatureFailure",
                  {{sim::Task::SFWs, 12, 1}},
                  {},
                  false,
                  {"Sending SFWs chunk_number=0", "SFWs signature sending failed: 0xC"},
                  kBlocks,
                  1},
        FaultCase{"SfwsKeyFailure",
                  {{sim::Task::SFWs, 5, 8}},
                  {},
                  false,
                  {"SFWs public key chunk 1", "SFWs signature sending failed: 0x5"},
                  kBlocks,
                  8},
        FaultCase{"SfwsNoReply",
                  {},
                  kFirstSfwsRead,
                  false,
                  {"Sending SFWs chunk_number=0", "sfws_return during sending signature is None"},
                  kBlocks,
                  1}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

// A file cut to 771 bytes, one less than the 772 that firmwareOf skips, and a file with a changed
// header byte are both refused. Each prints its own line, and neither causes any transfer or
// progress report.
TEST_F(DockUpdateTest, RefusedFilesReachNoDock) {
  Bytes shortFile = testing::signedTestImage(64);
  shortFile.resize(771);
  Bytes badHeader = testing::signedTestImage(64);
  badHeader[3] = 0xAD;
  EXPECT_FALSE(secure_update_binary(shortFile, progress.callback(), "pss"));
  EXPECT_FALSE(secure_update_binary(badHeader, progress.callback(), "pss"));
  EXPECT_EQ(consoleLines(), (Lines{"Invalid binary file. Binary file length:771", "Invalid binary header."}));
  EXPECT_TRUE(dock->transfers().empty());
  EXPECT_TRUE(progress.reports.empty());
}

}  // namespace
}  // namespace korvane
