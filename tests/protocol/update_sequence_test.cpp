// grouper, common_update and secure_update_binary against a scripted recording controller:
// the commands sent, the log lines, the progress reports and the outcome.
#include "protocol/update_sequence.h"

#include <gtest/gtest.h>

#include "protocol/scripted_controller.h"
#include "protocol/sequence_support.h"
#include "protocol/tasks.h"
#include "support/temporary_home.h"

namespace korvane {
namespace {

using testing::ConsoleCapture;
using testing::makeBin;
using testing::ProgressRecorder;
using testing::ProgressReport;
using testing::Reply;
using testing::ScriptedController;
using testing::SentCommand;
using testing::SleepRecorder;
using testing::TemporaryHome;
using Lines = std::vector<std::string>;
using Reports = std::vector<ProgressReport>;

// 130 bytes in groups of 64 give three groups: bytes 0-63, bytes 64-127, then bytes 128 and 129
// followed by 62 fill bytes of 0xFF.
TEST(Grouper, CutsAndPadsTheLastGroup) {
  Bytes bytes130(130);
  for (std::size_t i = 0; i < bytes130.size(); ++i) bytes130[i] = static_cast<std::uint8_t>(i);
  const auto groups = grouper(bytes130, 0xFF, 64);
  ASSERT_EQ(groups.size(), 3U);
  EXPECT_EQ(groups[1], Bytes(bytes130.begin() + 64, bytes130.begin() + 128));
  Bytes third{128, 129};
  third.resize(64, 0xFF);
  EXPECT_EQ(groups[2], third);

  struct Case {
    std::size_t length;
    int size;
    std::size_t groups;
  };
  // A size of zero or below gives no groups, and so does an empty input. Otherwise the count
  // rounds up: 65/64 gives 2, and 5/2 gives 3, whose last group is one byte plus one fill byte.
  for (const auto& c : std::vector<Case>{
           {0, 64, 0}, {10, 0, 0}, {10, -3, 0}, {384, 64, 6}, {64, 64, 1}, {65, 64, 2}, {1, 1, 1}, {5, 2, 3}}) {
    const auto result = grouper(Bytes(c.length, 0xAB), 0x00, c.size);
    EXPECT_EQ(result.size(), c.groups) << c.length << "/" << c.size;
    // Every group, the padded last one included, has exactly the requested size.
    for (const auto& g : result) EXPECT_EQ(g.size(), static_cast<std::size_t>(c.size));
  }
}

// This fixture matches the task fixture plus a progress recorder. The status helpers build replies
// of each task's DATA length (2 bytes for SFWd, 7 for SFWi, 11 for SFWs), with the status in byte
// 1 and zeros elsewhere.
class SequenceTest : public ::testing::Test {
 protected:
  TemporaryHome home;
  ScriptedController controller;
  SleepRecorder sleeps;
  ConsoleCapture console;
  ProgressRecorder progress;

  std::vector<SentCommand> commands() { return controller.commands(); }
  std::size_t count(const std::string& name) {
    const auto names = controller.commandNames();
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
  }
  static Reply sfwdStatus(std::uint8_t status) { return ScriptedController::status(status, 2); }
  static Reply sfwiStatus(std::uint8_t status) { return ScriptedController::status(status, 7); }
  static Reply sfwsStatus(std::uint8_t status) { return ScriptedController::status(status, 11); }
};

// These are the lines SFWi and SFWs print for the all-zero replies the controller gives when
// nothing is queued for them.
const std::string kSfwiOk = "sfwi: result=00000000000000";
const std::string kSfwsOk = "SFWs: read_back: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]";

// An empty image still sends SFWi and reports it at 1.0, but sends no SFWd. The log file, with its
// stamps removed, holds exactly the console lines, so each line goes to both places.
TEST_F(SequenceTest, EmptyImageOpensTheUpdateAndSendsNoBlock) {
  EXPECT_TRUE(common_update({}, progress.callback()));
  EXPECT_EQ(controller.commandNames(), Lines{"SFWi"});
  EXPECT_EQ(progress.reports, (Reports{{"Sending SFWi data", 1.0}}));
  EXPECT_EQ(console.lines(), (Lines{"Sending SFWi for unsecure_update flow", kSfwiOk, "SFWi returned: 0x0"}));
  EXPECT_EQ(testing::logMessages(TemporaryHome::read(home.protocolLog())), console.lines());
}

// 100 bytes make two blocks, the second being bytes 64-99 padded with 0xFF to 64. Progress reports
// chunk 0 at 0.0 and chunk 1 at 100.0. Because every poll finishes at once, nothing sleeps.
TEST_F(SequenceTest, HundredByteImageIsTwoBlocksTheSecondPadded) {
  Bytes image(100);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i + 1);
  EXPECT_TRUE(common_update(image, progress.callback()));
  Bytes second(image.begin() + 64, image.end());
  second.resize(64, 0xFF);
  EXPECT_EQ(commands(), (std::vector<SentCommand>{
                            {"SFWi", {}}, {"SFWd", Bytes(image.begin(), image.begin() + 64)}, {"SFWd", second}}));
  EXPECT_EQ(progress.reports,
            (Reports{{"Sending SFWi data", 1.0}, {"Writing SFWd chunk:0", 0.0}, {"Writing SFWd chunk:1", 100.0}}));
  EXPECT_EQ(console.lines(), (Lines{"Sending SFWi for unsecure_update flow", kSfwiOk, "SFWi returned: 0x0",
                                    "Writing SFWd chunk 0", "Writing SFWd chunk 1"}));
  EXPECT_TRUE(sleeps.sleeps().empty());
}

// There are 101 reports: the SFWi report, then one per block, with block i reported at i percent
// for 100 blocks. distinctBlocks makes every block differ from its neighbour and from an all-0xFF
// block, so none goes in the short form.
TEST_F(SequenceTest, ProgressOfAHundredBlocksCountsZeroToNinetyNine) {
  EXPECT_TRUE(common_update(testing::distinctBlocks(100), progress.callback()));
  ASSERT_EQ(progress.reports.size(), 101U);
  for (std::size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(progress.reports[i + 1],
              ProgressReport("Writing SFWd chunk:" + std::to_string(i), static_cast<double>(i)));
  }
}

// Ten bytes make one padded block, which reports 0.0.
TEST_F(SequenceTest, ImageShorterThanABlockReportsZero) {
  EXPECT_TRUE(common_update(Bytes(10, 1), progress.callback()));
  EXPECT_EQ(progress.reports, (Reports{{"Sending SFWi data", 1.0}, {"Writing SFWd chunk:0", 0.0}}));
}

// Passing no callback changes only the progress reports; the console lines match those of the
// two-block run.
TEST_F(SequenceTest, WithoutCallbackTheLogIsUnchanged) {
  EXPECT_TRUE(common_update(Bytes(100, 1)));
  EXPECT_EQ(console.lines(), (Lines{"Sending SFWi for unsecure_update flow", kSfwiOk, "SFWi returned: 0x0",
                                    "Writing SFWd chunk 0", "Writing SFWd chunk 1"}));
}

// With a regular file where the Downloads folder should be, the protocol log cannot be written,
// yet the whole secure update runs. It sends 2 SFWd for 100 bytes and 6 signature plus 6 key SFWs
// pieces, and ends with the success line and report.
TEST_F(SequenceTest, UpdateRunsWhenTheProtocolLogCannotBeWritten) {
  // As root, file modes stop nothing: a regular file where the Downloads folder should be.
  TemporaryHome::write(home.path() / "Downloads", "not a folder");
  EXPECT_TRUE(secure_update_binary(makeBin(Bytes(100, 1)), progress.callback(), "pss"));
  EXPECT_EQ(count("SFWd"), 2U);
  EXPECT_EQ(count("SFWs"), 12U);
  EXPECT_EQ(console.lines().back(), "SWFs completed SUCCESSFULLY");
  EXPECT_EQ(progress.reports.back(), ProgressReport("secure_update complete SUCCESS", 100.0));

  // A folder where the log file should be: each line adds a DEBUG console line, nothing more.
  std::filesystem::remove(home.path() / "Downloads");
  std::filesystem::create_directories(home.protocolLog());
  console.clear();
  // With a directory at the log path, each message is still printed and is followed by a DEBUG
  // line naming the path and the system error; the outcome does not change.
  EXPECT_TRUE(common_update(Bytes(64, 1)));
  const std::string debug = "DEBUG: sfwepLogBoth failed to write: " + home.protocolLog().string() + ": Is a directory";
  EXPECT_EQ(console.lines(), (Lines{"Sending SFWi for unsecure_update flow", debug, kSfwiOk, debug,
                                    "SFWi returned: 0x0", debug, "Writing SFWd chunk 0", debug}));
}

// The previous block starts as all 0xFF and becomes each accepted full block. A block equal to it
// goes as a 4-byte SFWd and logs "Not sending this chunk, same as last" after its "Writing" line.
TEST_F(SequenceTest, BlocksEqualToThePreviousAcceptedOneGoInTheShortForm) {
  const Bytes a(64, 0x11);
  const Bytes b(64, 0x22);
  Bytes image(64, 0xFF);  // equal to the initial previous block
  // Here chunk 0 (erased) and chunks 2 and 3 (equal to a) take the short form. Chunk 5 differs
  // from b, so it goes in full.
  for (const auto* block : {&a, &a, &a, &b, &a}) image.insert(image.end(), block->begin(), block->end());
  EXPECT_TRUE(common_update(image));
  EXPECT_EQ(commands(), (std::vector<SentCommand>{{"SFWi", {}},
                                                  {"SFWd", Bytes(4, 0xFF)},
                                                  {"SFWd", a},
                                                  {"SFWd", Bytes(4, 0x11)},
                                                  {"SFWd", Bytes(4, 0x11)},
                                                  {"SFWd", b},
                                                  {"SFWd", a}}));
  const Lines expected{"Sending SFWi for unsecure_update flow",
                       kSfwiOk,
                       "SFWi returned: 0x0",
                       "Writing SFWd chunk 0",
                       "Not sending this chunk, same as last",
                       "Writing SFWd chunk 1",
                       "Writing SFWd chunk 2",
                       "Not sending this chunk, same as last",
                       "Writing SFWd chunk 3",
                       "Not sending this chunk, same as last",
                       "Writing SFWd chunk 4",
                       "Writing SFWd chunk 5"};
  EXPECT_EQ(console.lines(), expected);
}

// When there is no reply, the update ends before any progress report; a reply with a failing
// status still gives the SFWi report. Statuses that are not SFWi cases (3 and 14) are named
// FAIL_UNKNOWN_ERROR, while cases print as hex. 0xFF shows as 0xF, since only its low four bits
// are the result. In every case, only SFWi is sent.
TEST_F(SequenceTest, SfwiFailures) {
  struct Case {
    const char* name;
    Reply reply;
    Lines lastLines;
    bool reportsProgress;
  };
  const std::vector<Case> cases{
      {"no reply", Reply::failure(), {"SFWi failed. Returned None"}, false},
      {"unknown 3",
       sfwiStatus(3),
       {"sfwi: result=00030000000000", "SFWi returned: 0x3", "SFWi Failed with task_result: FAIL_UNKNOWN_ERROR"},
       true},
      {"unknown 14",
       sfwiStatus(0x0E),
       {"sfwi: result=000e0000000000", "SFWi returned: 0xE", "SFWi Failed with task_result: FAIL_UNKNOWN_ERROR"},
       true},
      {"failure 15",
       sfwiStatus(0xFF),
       {"sfwi: result=00ff0000000000", "SFWi returned: 0xF", "SFWi Failed with task_result: 0xF"},
       true},
      {"failure 4",
       sfwiStatus(0x04),
       {"sfwi: result=00040000000000", "SFWi returned: 0x4", "SFWi Failed with task_result: 0x4"},
       true},
  };
  // The recordings, console and reports are reset for each case, so each case's lines, commands
  // and reports stand alone.
  for (const auto& c : cases) {
    controller.device().clear();
    console.clear();
    progress.reports.clear();
    controller.queueReplies("SFWi", {c.reply});
    EXPECT_FALSE(common_update(Bytes(128, 1), progress.callback())) << c.name;
    Lines expected{"Sending SFWi for unsecure_update flow"};
    expected.insert(expected.end(), c.lastLines.begin(), c.lastLines.end());
    EXPECT_EQ(console.lines(), expected) << c.name;
    EXPECT_EQ(controller.commandNames(), Lines{"SFWi"}) << c.name;
    const Reports expectedReports = c.reportsProgress ? Reports{{"Sending SFWi data", 1.0}} : Reports{};
    EXPECT_EQ(progress.reports, expectedReports) << c.name;
  }
}

// Block 0 gets an empty Reply, which the expected lines show as accepted; the case's replies then
// answer block 1 and its retry. A failed attempt is retried once with the same bytes. A second
// failure ends the update and reports the retry's status: a case prints its name (0x87 gives
// FAIL_TOO_MUCH_DATA), a non-case prints hex (0x5). "No sfwd return" appears only for a missing
// first reply.
TEST_F(SequenceTest, SfwdFailures) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;  // for block 1
    bool succeeds;
    Lines afterChunk1;
    std::size_t sfwdCommands;
  };
  const std::vector<Case> cases{
      {"fails once then succeeds", {sfwdStatus(0x84)}, true, {"retry sfwd again", "Writing SFWd chunk 2"}, 4},
      {"no reply once then succeeds",
       {Reply::failure()},
       true,
       {"No sfwd return", "retry sfwd again", "Writing SFWd chunk 2"},
       4},
      {"named code twice",
       {sfwdStatus(0x07), sfwdStatus(0x87)},
       false,
       {"retry sfwd again", "SFWd Failed with task_result: FAIL_TOO_MUCH_DATA"},
       3},
      {"unnamed code twice",
       {sfwdStatus(0x04), sfwdStatus(0x05)},
       false,
       {"retry sfwd again", "SFWd Failed with task_result: 0x5"},
       3},
      {"no reply twice",
       {Reply::with({0}), Reply::failure()},
       false,
       {"No sfwd return", "retry sfwd again", "SFWd Failed with task_result: no result"},
       3},
      {"unnamed then no reply",
       {sfwdStatus(0x0B), Reply::failure()},
       false,
       {"retry sfwd again", "SFWd Failed with task_result: no result"},
       3},
  };
  const Bytes image = testing::distinctBlocks(3);
  for (const auto& c : cases) {
    controller.device().clear();
    console.clear();
    // This recorder is made inside the loop, so it takes only its own case's sleeps. Each case
    // expects one 0.1-second sleep, which, with every poll finishing at once, comes with the
    // single retry.
    SleepRecorder recorder;
    controller.queueReplies("SFWd", {Reply{}});  // block 0
    controller.queueReplies("SFWd", c.replies);
    EXPECT_EQ(common_update(image), c.succeeds) << c.name;
    Lines expected{"Sending SFWi for unsecure_update flow", kSfwiOk, "SFWi returned: 0x0", "Writing SFWd chunk 0",
                   "Writing SFWd chunk 1"};
    expected.insert(expected.end(), c.afterChunk1.begin(), c.afterChunk1.end());
    EXPECT_EQ(console.lines(), expected) << c.name;
    EXPECT_EQ(recorder.sleeps(), std::vector<double>{0.1}) << c.name;
    const auto sent = commands();
    // The commands are SFWi and then the SFWd sends. There are 4 sends when the retry succeeds
    // (block 0, block 1, the retry, block 2) and 3 when the update stops after the retry.
    ASSERT_EQ(sent.size(), 1 + c.sfwdCommands) << c.name;
    // The retry repeats the same bytes.
    EXPECT_EQ(sent[2].data, Bytes(image.begin() + 64, image.begin() + 128)) << c.name;
    EXPECT_EQ(sent[3].data, sent[2].data) << c.name;
  }
}

// Block 0 is sent whole, and block 1 equals it, so it goes short. That short send fails once with
// 0x04, so its retry is also short. Block 2 still equals the previous block and goes short as
// well.
TEST_F(SequenceTest, RepeatFormIsRetriedInTheSameFormAndDoesNotBecomeThePreviousBlock) {
  const Bytes a(64, 0x33);
  Bytes image = a;
  image.insert(image.end(), a.begin(), a.end());
  image.insert(image.end(), a.begin(), a.end());
  controller.queueReplies("SFWd", {Reply{}, sfwdStatus(0x04)});
  EXPECT_TRUE(common_update(image));
  EXPECT_EQ(
      commands(),
      (std::vector<SentCommand>{
          {"SFWi", {}}, {"SFWd", a}, {"SFWd", Bytes(4, 0x33)}, {"SFWd", Bytes(4, 0x33)}, {"SFWd", Bytes(4, 0x33)}}));
}

// Each SFWs pass sends six 64-byte pieces (384 / 64). The signature pass logs "chunk_number=". The
// key pass logs "chunk_number:" after an opening line and adds a "public key chunk" line after
// each reply.
class SecureUpdateTest : public SequenceTest {
 protected:
  static Lines signaturePassLines() {
    Lines lines;
    for (int i = 0; i < 6; ++i) {
      lines.push_back("Sending SFWs chunk_number=" + std::to_string(i));
      lines.push_back(kSfwsOk);
    }
    return lines;
  }
  static Lines keyPassLines() {
    Lines lines{"Initiating SFWs completion, sending signature"};
    for (int i = 0; i < 6; ++i) {
      lines.push_back("Sending SFWs chunk_number:" + std::to_string(i));
      lines.push_back(kSfwsOk);
      lines.push_back("SFWs public key chunk " + std::to_string(i));
    }
    return lines;
  }
};

// A file shorter than 772 bytes (a 4-byte header, 384 key bytes, 384 signature bytes) is refused
// by its length before the header is looked at. So a 3-byte file with a good header start still
// reports its length. Bytes 0 and 3 of the header are both checked. A refused file makes no
// transfer and no progress report.
TEST_F(SecureUpdateTest, RefusedFilesSendNothing) {
  struct Case {
    const char* name;
    Bytes bin;
    std::string line;
  };
  Bytes badHeader = makeBin(Bytes(64, 1));
  badHeader[3] = 0xAD;
  Bytes badFirst = makeBin({});
  badFirst[0] = 0x00;
  Bytes short771 = makeBin({});
  short771.pop_back();
  const std::vector<Case> cases{
      {"771 bytes", short771, "Invalid binary file. Binary file length:771"},
      {"3 bytes, good header start", Bytes{0x01, 0x00, 0xEF}, "Invalid binary file. Binary file length:3"},
      {"empty", Bytes{}, "Invalid binary file. Binary file length:0"},
      {"fourth byte 0xAD", badHeader, "Invalid binary header."},
      {"first byte 0x00", badFirst, "Invalid binary header."},
  };
  for (const auto& c : cases) {
    console.clear();
    progress.reports.clear();
    EXPECT_FALSE(secure_update_binary(c.bin, progress.callback(), "pss")) << c.name;
    EXPECT_EQ(console.lines(), Lines{c.line}) << c.name;
    EXPECT_EQ(controller.device().transferCount(), 0U) << c.name;
    EXPECT_TRUE(progress.reports.empty()) << c.name;
  }
}

// The smallest file has no image, so no SFWd follows SFWi. SFWs sends the signature, from offset
// 388, in six pieces first, then the key from offset 4. Each SFWs piece reports 99.0, and the end
// reports 100.0.
TEST_F(SecureUpdateTest, SmallestFileRunsSfwiSignatureAndKeyPasses) {
  Bytes bin = makeBin({});
  for (std::size_t i = 0; i < 384; ++i) {
    bin[4 + i] = static_cast<std::uint8_t>(i);        // key
    bin[388 + i] = static_cast<std::uint8_t>(i * 3);  // signature
  }
  EXPECT_TRUE(secure_update_binary(bin, progress.callback(), "pss"));

  std::vector<SentCommand> expected{{"SFWi", {}}};
  auto piece = [&](long offset) { return Bytes(bin.begin() + offset, bin.begin() + offset + 64); };
  for (long i = 0; i < 6; ++i) expected.push_back({"SFWs", piece(388 + 64 * i)});
  for (long i = 0; i < 6; ++i) expected.push_back({"SFWs", piece(4 + 64 * i)});
  EXPECT_EQ(commands(), expected);

  Reports reports{{"Sending SFWi data", 1.0}};
  for (int i = 0; i < 6; ++i) reports.emplace_back("Update SFWs secure data:" + std::to_string(i), 99.0);
  for (int i = 0; i < 6; ++i) reports.emplace_back("Update PSS secure data:" + std::to_string(i), 99.0);
  reports.emplace_back("secure_update complete SUCCESS", 100.0);
  EXPECT_EQ(progress.reports, reports);

  const auto lines = console.lines();
  ASSERT_FALSE(lines.empty());
  // The first line shows the whole 384-byte signature as hex: 15 characters of prefix plus 2 × 384
  // = 768 digits.
  EXPECT_EQ(lines[0], "RSA signature: " + hexEncodedString(Bytes(bin.begin() + 388, bin.begin() + 772)));
  EXPECT_EQ(lines[0].size(), 15U + 768U);
  Lines expectedLines{lines[0], "Sending SFWi for unsecure_update flow", kSfwiOk, "SFWi returned: 0x0"};
  for (const auto& l : signaturePassLines()) expectedLines.push_back(l);
  for (const auto& l : keyPassLines()) expectedLines.push_back(l);
  expectedLines.push_back("SWFs completed SUCCESSFULLY");
  EXPECT_EQ(lines, expectedLines);
  // The log file holds the same lines, the signature line included.
  EXPECT_EQ(testing::logMessages(TemporaryHome::read(home.protocolLog())), expectedLines);
}

// Beside its text, each report carries where the update stands as values: the stage, the
// blocks sent before it and the image's block count, the SFWs piece.
TEST_F(SecureUpdateTest, ReportsCarryTheStageAndTheBlocksAsValues) {
  Bytes bin = makeBin(testing::distinctBlocks(3));
  std::vector<korvane::ProgressReport> typed;
  EXPECT_TRUE(secure_update_binary(
      bin, [&](const korvane::ProgressReport& r) { typed.push_back(r); }, "pss"));
  // There are 17 reports. One is opening and three are streaming, with 0, 1 and 2 blocks done.
  // Twelve are signing, with pieces 0 to 11 counted across both passes and all 3 blocks done. The
  // last is done. Every report carries the total of 3 blocks.
  ASSERT_EQ(typed.size(), 1U + 3U + 12U + 1U);
  EXPECT_EQ(typed[0].stage, UpdateStage::opening);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(typed[1 + i].stage, UpdateStage::streaming);
    EXPECT_EQ(typed[1 + i].blocksDone, i);
  }
  for (std::size_t piece = 0; piece < 12; ++piece) {
    EXPECT_EQ(typed[4 + piece].stage, UpdateStage::signing);
    EXPECT_EQ(typed[4 + piece].piece, piece);
    EXPECT_EQ(typed[4 + piece].blocksDone, 3U);
  }
  EXPECT_EQ(typed.back().stage, UpdateStage::done);
  for (const auto& report : typed) EXPECT_EQ(report.blocksTotal, 3U) << report.status;
}

// Only the exact string "pss" runs the key pass. Upper case, an empty string and a trailing space
// each send just the six signature pieces and still end in success.
TEST_F(SecureUpdateTest, PaddingOtherThanLowerCasePssSkipsTheKeyPass) {
  for (const char* padding : {"PSS", "", "pss "}) {
    controller.device().clear();
    console.clear();
    progress.reports.clear();
    EXPECT_TRUE(secure_update_binary(makeBin(Bytes(64, 9)), progress.callback(), padding)) << padding;
    EXPECT_EQ(count("SFWs"), 6U) << padding;
    const auto lines = console.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Initiating SFWs completion, sending signature"), 0) << padding;
    EXPECT_EQ(lines.back(), "SWFs completed SUCCESSFULLY");
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.back(), ProgressReport("secure_update complete SUCCESS", 100.0));
  }
}

// Two read-only statuses fail block 0 and its retry. The update then prints "Flash failed." and
// never reaches SFWs, and its last report is chunk 0 at 0.0.
TEST_F(SecureUpdateTest, ImageStageFailureEndsWithFlashFailedAndNoSfws) {
  controller.queueReplies("SFWd", {sfwdStatus(0x0D), sfwdStatus(0x0D)});
  EXPECT_FALSE(secure_update_binary(makeBin(Bytes(64, 1)), progress.callback(), "pss"));
  const auto lines = console.lines();
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(lines[lines.size() - 2], "SFWd Failed with task_result: FAIL_FLASH_ERROR_READ_ONLY");
  EXPECT_EQ(lines.back(), "Flash failed.");
  EXPECT_EQ(count("SFWs"), 0U);
  EXPECT_EQ(progress.reports.back(), ProgressReport("Writing SFWd chunk:0", 0.0));
}

// The first failingPiece SFWs pieces get an empty reply that lets the update go on, and the next
// piece gets the case's reply. Pieces 0-5 belong to the signature pass and 6-11 to the key pass.
// The update stops at the failing piece, which has already been reported, so there are 1 +
// failingPiece + 1 reports. Statuses print their low four bits (0x8C gives 0xC), and the key pass
// uses the signature failure texts.
TEST_F(SecureUpdateTest, SfwsFailures) {
  struct Case {
    const char* name;
    std::size_t failingPiece;  // 0-5 signature, 6-11 public key
    Reply reply;
    std::string failureLine;
  };
  const std::vector<Case> cases{
      {"signature, not a case", 2, sfwsStatus(0x05), "SFWs signature sending failed: 0x5"},
      {"signature, failure case", 0, sfwsStatus(0x8C), "SFWs signature sending failed: 0xC"},
      {"signature, no reply", 5, Reply::failure(), "sfws_return during sending signature is None"},
      {"key, failure case", 7, sfwsStatus(0x0F), "SFWs signature sending failed: 0xF"},
      {"key, no reply", 11, Reply::with({0}), "sfws_return during sending signature is None"},
  };
  for (const auto& c : cases) {
    controller.device().clear();
    console.clear();
    progress.reports.clear();
    std::vector<Reply> replies(c.failingPiece, Reply{});
    replies.push_back(c.reply);
    controller.queueReplies("SFWs", replies);
    EXPECT_FALSE(secure_update_binary(makeBin({}), progress.callback(), "pss")) << c.name;
    EXPECT_EQ(count("SFWs"), c.failingPiece + 1) << c.name;
    const auto lines = console.lines();
    EXPECT_EQ(lines.back(), c.failureLine) << c.name;
    if (c.failingPiece >= 6) {
      // The key pass names its piece before the outcome is judged.
      EXPECT_EQ(lines[lines.size() - 2], "SFWs public key chunk " + std::to_string(c.failingPiece - 6)) << c.name;
    }
    EXPECT_EQ(progress.reports.size(), 1 + c.failingPiece + 1) << c.name;
    EXPECT_NE(progress.reports.back().first, "secure_update complete SUCCESS") << c.name;
  }
}

// Version read, whole update and reboot with every command finishing at once: 11 transfers per
// 64-byte block, 4 per repeated block, and 139 for the rest.
TEST_F(SecureUpdateTest, TransferCountOfAWholeRun) {
  // An erased block equals the all-0xFF previous block the update starts with. It therefore goes
  // short when it opens the image or follows another erased block.
  auto erased = [](std::size_t blocks) { return Bytes(blocks * 64, 0xFF); };
  auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    Bytes image;
    std::size_t blocks;
    std::size_t repeats;
  };
  // "one erased block" has 1 repeat. "3 blocks then 3 erased" has 2, because the first erased
  // block follows distinct data and goes whole. "40 erased, 25 blocks" has 40.
  const std::vector<Case> cases{
      {"empty image", {}, 0, 0},
      {"one block", testing::distinctBlocks(1), 1, 0},
      {"one erased block", erased(1), 1, 1},
      {"3 blocks then 3 erased", join(testing::distinctBlocks(3), erased(3)), 6, 2},
      {"40 erased, 25 blocks", join(erased(40), testing::distinctBlocks(25)), 65, 40},
  };
  for (const auto& c : cases) {
    controller.device().clear();
    // The 9-byte read must succeed; its transfers count toward the fixed 139, together with those
    // of SFWi, the SFWs pieces and DSRT.
    ASSERT_TRUE(global_driver.load()->usb_read(0xC0, 0xFE, 0x06, 0, 9));
    ASSERT_TRUE(secure_update_binary(makeBin(c.image), {}, "pss"));
    slave_reboot(0);
    // For example, "3 blocks then 3 erased" gives 11 × 6 − 7 × 2 + 139 = 191, and the empty image
    // gives 139.
    EXPECT_EQ(controller.device().transferCount(), 11 * c.blocks - 7 * c.repeats + 139) << c.name;
  }
}

}  // namespace
}  // namespace korvane
