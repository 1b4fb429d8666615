// The SFW tasks and the reboot command: reply decoding, result codes, the transfers each
// task makes and the lines it logs.
#include "protocol/tasks.h"

#include <gtest/gtest.h>

#include "protocol/return_codes.h"
#include "protocol/scripted_controller.h"
#include "protocol/task_reply.h"
#include "support/temporary_home.h"

namespace korvane {
namespace {

using testing::ConsoleCapture;
using testing::Reply;
using testing::ScriptedController;
using testing::SentCommand;
using testing::SleepRecorder;
using testing::TemporaryHome;

// Each case pairs a decoder with raw DATA bytes and the exact key map it must return, so an extra
// or missing key fails the comparison. The cases pin byte 1's low four bits as "result" (0x84
// gives 4, 0x3F gives 15) and byte 2 of an SFWs reply as "signature_data_block" (0x2A gives 42). A
// byte 0 of 0xFF leaves the decoded sfwd result unchanged.
TEST(TaskReplyDecoding, KeysFromTheReplyBytes) {
  struct Case {
    const char* name;
    TaskResult (*decode)(const Bytes&);
    Bytes reply;
    TaskResult expected;
  };
  // For sfwd, a status of 0x00 gives more_data_expected 0, while 0x84, 0x10 and 0x07 all give 1.
  // The SFWi and SFWs flag keys follow byte 3: 0x06 sets both key flags with new_flash_region 2,
  // and 0x01 sets overlay_present with new_flash_region 1.
  const std::vector<Case> cases{
      {"sfwd 0x00", decodeSfwdReply, {0, 0x00}, {{"result", 0}, {"more_data_expected", 0}}},
      {"sfwd 0x84", decodeSfwdReply, {0, 0x84}, {{"result", 4}, {"more_data_expected", 1}}},
      {"sfwd 0x10", decodeSfwdReply, {0, 0x10}, {{"result", 0}, {"more_data_expected", 1}}},
      {"sfwd 0x07, byte 0 ignored", decodeSfwdReply, {0xFF, 0x07}, {{"result", 7}, {"more_data_expected", 1}}},
      {"sfwi flags 0x06",
       decodeSfwiReply,
       {0xFF, 0x00, 0xEE, 0x06, 1, 2, 3},
       {{"result", 0},
        {"overlay_present", 0},
        {"prod_key_present", 1},
        {"engr_key_present", 1},
        {"new_flash_region", 2}}},
      {"sfwi 0x3F flags 0x01",
       decodeSfwiReply,
       {0, 0x3F, 0, 0x01, 0, 0, 0},
       {{"result", 15},
        {"overlay_present", 1},
        {"prod_key_present", 0},
        {"engr_key_present", 0},
        {"new_flash_region", 1}}},
      {"sfws 0x80",
       decodeSfwsReply,
       {0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {{"result", 0},
        {"more_data_expected", 1},
        {"signature_data_block", 0},
        {"overlay_present", 0},
        {"prod_key_present", 0},
        {"engr_key_present", 0},
        {"new_flash_region", 0},
        {"hash_match", 0}}},
      {"sfws 0x0F block 0x2A flags 0x06",
       decodeSfwsReply,
       {0x55, 0x0F, 0x2A, 0x06, 9, 9, 9, 9, 9, 9, 9},
       {{"result", 15},
        {"more_data_expected", 0},
        {"signature_data_block", 42},
        {"overlay_present", 0},
        {"prod_key_present", 1},
        {"engr_key_present", 1},
        {"new_flash_region", 2},
        {"hash_match", 6}}},
  };
  // The case name is streamed with a failure, so the failing case can be told apart within the one
  // loop.
  for (const auto& c : cases) EXPECT_EQ(c.decode(c.reply), c.expected) << c.name;
}

// Every raw value from 0 to 256 is tried on each return-code enum. It must decode exactly when it
// is listed for that task, and then map back to the same raw value. 256 lies past one byte and is
// in no list, so all three must reject it. The lists differ: 5 is an SFWi case only, and 11, 12
// and 14 are SFWs cases only.
TEST(ReturnCodes, RawValuesThatAreCases) {
  const std::vector<unsigned> sfwi{0, 4, 5, 6, 7, 8, 15};
  const std::vector<unsigned> sfwd{0, 4, 6, 7, 8, 9, 10, 13, 15};
  const std::vector<unsigned> sfws{0, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  auto listed = [](const std::vector<unsigned>& values, unsigned raw) {
    return std::find(values.begin(), values.end(), raw) != values.end();
  };
  for (unsigned raw = 0; raw <= 256; ++raw) {
    const auto i = fromRawValue<SFWiReturnCode>(raw);
    const auto d = fromRawValue<SFWdReturnCode>(raw);
    const auto s = fromRawValue<SFWsReturnCode>(raw);
    EXPECT_EQ(i.has_value(), listed(sfwi, raw)) << raw;
    EXPECT_EQ(d.has_value(), listed(sfwd, raw)) << raw;
    EXPECT_EQ(s.has_value(), listed(sfws, raw)) << raw;
    // The round trip is checked only for values that decoded, since the others have no case to
    // convert back.
    if (i) {
      EXPECT_EQ(rawValue(*i), raw);
    }
    if (d) {
      EXPECT_EQ(rawValue(*d), raw);
    }
    if (s) {
      EXPECT_EQ(rawValue(*s), raw);
    }
  }
  // Zero must be the SUCCESS case, not just some case, for SFWi and SFWs; SFWd's zero is checked
  // by name in the next test.
  EXPECT_EQ(fromRawValue<SFWiReturnCode>(0), SFWiReturnCode::SUCCESS);
  EXPECT_EQ(fromRawValue<SFWsReturnCode>(0), SFWsReturnCode::SUCCESS);
}

// Each SFWd case must print the name listed beside its raw value. ASSERT stops the test at the
// first raw value that does not decode, before the empty optional would be dereferenced.
TEST(ReturnCodes, SfwdCaseNamesAsTheControllerNamesThem) {
  const std::vector<std::pair<unsigned, std::string_view>> names{
      {0, "SUCCESS"},
      {4, "FAIL_FLASH_ERASE_WRITE_ERROR"},
      {6, "FAIL_SFWI_NOT_RUN_FIRST"},
      {7, "FAIL_TOO_MUCH_DATA"},
      {8, "FAIL_ACE_ID_NOT_IN_HEADER"},
      {9, "FAIL_BINARY_TOO_LARGE"},
      {10, "FAIL_DEVICE_ID_MISMATCH"},
      {13, "FAIL_FLASH_ERROR_READ_ONLY"},
      {15, "FAIL_UNKNOWN_ERROR"},
  };
  for (const auto& [raw, name] : names) {
    const auto code = fromRawValue<SFWdReturnCode>(raw);
    ASSERT_TRUE(code) << raw;
    EXPECT_EQ(caseName(*code), name);
  }
}

// Each byte becomes exactly two lower-case digits with its leading zero kept (0x0A gives "0a"),
// and no bytes give an empty string.
TEST(HexEncodedString, TwoLowerCaseDigitsPerByte) {
  EXPECT_EQ(hexEncodedString({0x00, 0x0A, 0xFF}), "000aff");
  EXPECT_EQ(hexEncodedString({}), "");
  EXPECT_EQ(hexEncodedString({0xAB, 0x01, 0x9C, 0x10}), "ab019c10");
}

// Each test gets its own temporary home, scripted controller, sleep recorder and console capture,
// so recordings and log files never carry over between tests.
class TasksTest : public ::testing::Test {
 protected:
  TemporaryHome home;
  ScriptedController controller;
  SleepRecorder sleeps;
  ConsoleCapture console;

  // (register, wLength) of every read, in order.
  std::vector<std::pair<std::uint16_t, std::size_t>> reads() {
    std::vector<std::pair<std::uint16_t, std::size_t>> out;
    for (const auto& t : controller.device().transfers()) {
      if (t.isIn()) out.emplace_back(t.setup.wValue, t.wLength);
    }
    return out;
  }
  using Reads = std::vector<std::pair<std::uint16_t, std::size_t>>;
};

// SFWi writes no data, polls once because the controller reports finished at once, and reads seven
// DATA bytes. All seven bytes, byte 0 included, are printed as lower-case hex on the console and
// appended to the protocol log after a bracketed stamp.
TEST_F(TasksTest, SfwiSendsTheCommandPollsReadsSevenBytesAndLogsThemAll) {
  controller.queueReplies("SFWi", {Reply::with({0xA5, 0x00, 0x11, 0x06, 0x22, 0x33, 0xFF})});
  const auto result = sfwi();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->at("result"), 0U);
  EXPECT_EQ(result->at("prod_key_present"), 1U);
  EXPECT_EQ(result->count("more_data_expected"), 0U);
  EXPECT_EQ(controller.commands(), (std::vector<SentCommand>{{"SFWi", {}}}));
  EXPECT_EQ(reads(), (Reads{{0x1E, 5}, {0x1F, 7}}));
  EXPECT_EQ(console.lines(), std::vector<std::string>{"sfwi: result=a50011062233ff"});
  const auto log = TemporaryHome::read(home.protocolLog());
  EXPECT_TRUE(log.ends_with("] sfwi: result=a50011062233ff\n")) << log;
}

// The 64-byte block is written to DATA before the command, and only two reply bytes are read. SFWd
// prints nothing, and the protocol log file is not even created.
TEST_F(TasksTest, SfwdSendsItsDataAndLogsNothing) {
  const Bytes block(64, 0x5A);
  controller.queueReplies("SFWd", {Reply::with({0, 0x84})});
  const auto result = sfwd(block);
  EXPECT_EQ(result, (TaskResult{{"result", 4}, {"more_data_expected", 1}}));
  EXPECT_EQ(controller.commands(), (std::vector<SentCommand>{{"SFWd", block}}));
  EXPECT_EQ(reads(), (Reads{{0x1E, 5}, {0x1F, 2}}));
  EXPECT_TRUE(console.lines().empty());
  EXPECT_FALSE(std::filesystem::exists(home.protocolLog()));
}

// finishAfterPolls(299) makes the controller answer busy 299 times. That gives 300 polls, a
// one-second sleep after each busy poll, and one DATA read: 300 + 1 = 301 reads, the last an
// 11-byte DATA read. The read-back is logged as a decimal list, so 0x80 shows as 128.
TEST_F(TasksTest, SfwsWaitsUpToThreeHundredSecondsAndLogsTheReadBack) {
  controller.finishAfterPolls("SFWs", 299);
  controller.queueReplies("SFWs", {Reply::with({1, 0x80, 2, 3, 4, 5, 6, 7, 8, 9, 255})});
  const auto result = sfws(Bytes(64, 1));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->at("more_data_expected"), 1U);
  EXPECT_EQ(result->at("signature_data_block"), 2U);
  EXPECT_EQ(sleeps.sleeps(), std::vector<double>(299, 1.0));
  EXPECT_EQ(reads().size(), 301U);
  EXPECT_EQ(reads().back(), (std::pair<std::uint16_t, std::size_t>{0x1F, 11}));
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"SFWs: read_back: [1, 128, 2, 3, 4, 5, 6, 7, 8, 9, 255]"}));
}

// A poll that gives up means the command never finished: DATA still holds what the host
// wrote, so the task has no reply instead of reading those bytes as a status.
TEST_F(TasksTest, PollThatGivesUpLeavesTheTaskWithoutAReply) {
  // The queued replies would decode as success if DATA were read, so any result would show that a
  // task read DATA while the command register still said busy.
  for (const char* task : {"SFWi", "SFWd", "SFWs"}) {
    controller.neverFinish(task);
    controller.queueReplies(task, {Reply::with({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})});
  }
  EXPECT_FALSE(sfwi());
  EXPECT_TRUE(sfwd(Bytes(64, 0)).empty());
  EXPECT_FALSE(sfws(Bytes(64, 0)));
  for (const auto& read : reads()) EXPECT_EQ(read.first, 0x1E) << "DATA was read after the poll gave up";
  EXPECT_EQ(console.lines(), std::vector<std::string>(3, "wait_for_command is taking too long"));
  // One sleep follows each busy poll: 15 for SFWi and 15 for SFWd, which give up after 15 polls,
  // and 300 for SFWs.
  EXPECT_EQ(sleeps.sleeps().size(), 15U + 15U + 300U);
}

// With nothing queued, the controller answers zeros of the requested length. An all-zero 11-byte
// reply therefore still counts as a result and is logged in full.
TEST_F(TasksTest, AllZeroSfwsReplyIsLoggedAsElevenZeros) {
  ASSERT_TRUE(sfws(Bytes(64, 1)));
  EXPECT_EQ(console.lines(), std::vector<std::string>{"SFWs: read_back: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]"});
}

// SFWd waits the short way: 15 sleeps of 0.1 seconds, against the one-second sleeps of SFWs.
TEST_F(TasksTest, ShortWaitsArePolledFifteenTimesATenthOfASecondApart) {
  controller.neverFinish("SFWd");
  sfwd(Bytes(4, 0xFF));
  EXPECT_EQ(sleeps.sleeps(), std::vector<double>(15, 0.1));
}

// A failed transfer, or a reply too short to hold the status in byte 1, gives no result. No
// console line or log file is written, even for SFWi, which does log a successful read.
TEST_F(TasksTest, UnreadableRepliesGiveNoResultAndNoLog) {
  controller.queueReplies("SFWi", {Reply::failure()});
  controller.queueReplies("SFWd", {Reply::with({0})});  // no status byte: no reply
  controller.queueReplies("SFWs", {Reply::failure()});
  EXPECT_FALSE(sfwi());
  const auto d = sfwd(Bytes(64, 0));
  EXPECT_TRUE(d.empty());
  EXPECT_FALSE(sfws(Bytes(64, 0)));
  EXPECT_TRUE(console.lines().empty());
  EXPECT_FALSE(std::filesystem::exists(home.protocolLog()));
}

// DSRT carries two data bytes, the argument and then zero, and only the command poll is read, so
// no DATA reply is fetched. Its line goes to the console only, so no log file appears.
TEST_F(TasksTest, SlaveRebootSendsDsrtWithTwoBytesReadsNothingAndLogsToTheConsoleOnly) {
  slave_reboot(0);
  EXPECT_EQ(controller.commands(), (std::vector<SentCommand>{{"DSRT", {0x00, 0x00}}}));
  EXPECT_EQ(reads(), (Reads{{0x1E, 5}}));
  EXPECT_EQ(console.lines(), std::vector<std::string>{"target_reboot: [0, 0]"});
  EXPECT_FALSE(std::filesystem::exists(home.protocolLog()));

  // The device recording and the console are cleared, so the second call's command and line are
  // checked on their own.
  controller.device().clear();
  console.clear();
  slave_reboot(3);
  EXPECT_EQ(controller.commands(), (std::vector<SentCommand>{{"DSRT", {0x03, 0x00}}}));
  EXPECT_EQ(console.lines(), std::vector<std::string>{"target_reboot: [3, 0]"});
}

}  // namespace
}  // namespace korvane
