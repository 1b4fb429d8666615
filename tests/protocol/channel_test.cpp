// The 4CC channel's transfers against a recording device: pieces, wIndex, registers, order,
// polls and sleeps, short replies, and what happens without a driver or a device.
#include "protocol/channel.h"

#include <gtest/gtest.h>

#include "support/recording_backend.h"

namespace korvane {
namespace {

using testing::ConsoleCapture;
using testing::DriverInstallation;
using testing::RecordedTransfer;
using testing::RecordingController;
using testing::Reply;
using testing::SleepRecorder;

// Returns n bytes counting up from start and wrapping past 255, so a piece's contents show which
// part of a block it came from; for example, n=3 with start=8 gives 8, 9, 10.
Bytes countingBytes(std::size_t n, std::uint8_t start = 0) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(start + i);
  return bytes;
}

// Raw bytes of a string, for comparing command text as it was sent.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// (register, wIndex, payload) of one register-write transfer.
struct Piece {
  std::uint16_t reg;
  std::uint16_t wIndex;
  Bytes data;
  bool operator==(const Piece&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Piece& p) {
  out << "{reg 0x" << std::hex << p.reg << std::dec << ", wIndex " << p.wIndex << ", " << p.data.size() << " bytes}";
  return out;
}

// Turns every recorded transfer into a Piece, checking along the way that each uses the same
// request type and request and that the setup length matches the bytes carried. The tests then
// compare only register, wIndex and payload.
std::vector<Piece> writtenPieces(const std::vector<RecordedTransfer>& transfers) {
  std::vector<Piece> pieces;
  for (const auto& t : transfers) {
    EXPECT_EQ(t.setup.bmRequestType, 0x40);
    EXPECT_EQ(t.setup.bRequest, 0xFD);
    EXPECT_EQ(t.wLength, t.data.size());
    pieces.push_back({t.setup.wValue, t.setup.wIndex, t.data});
  }
  return pieces;
}

class ChannelTest : public ::testing::Test {
 protected:
  RecordingController controller;
  SleepRecorder sleeps;
  ConsoleCapture console;
};

// A 64-byte block on interface 3 goes as eight 8-byte pieces to register 0x1F. Only the first
// piece carries the block's total length in wIndex and the rest carry 0. The command text follows
// on 0x1E with wIndex 4, its length, and no sleep or console line occurs.
TEST_F(ChannelTest, SixtyFourByteBlockGoesInEightPiecesThenTheCommand) {
  const Bytes data = countingBytes(64);
  write_4cc("SFWd", data, 3);
  std::vector<Piece> expected;
  for (std::size_t k = 0; k < 8; ++k) {
    expected.push_back(
        {0x1F, static_cast<std::uint16_t>(k == 0 ? 64 : 0), countingBytes(8, static_cast<std::uint8_t>(8 * k))});
  }
  expected.push_back({0x1E, 4, Bytes{0x53, 0x46, 0x57, 0x64}});
  EXPECT_EQ(writtenPieces(controller.device().transfers()), expected);
  EXPECT_TRUE(console.lines().empty());
  EXPECT_TRUE(sleeps.sleeps().empty());
}

TEST_F(ChannelTest, BlocksAreCutIntoPiecesOfAtMostEightBytes) {
  struct Case {
    std::optional<Bytes> data;
    std::vector<Piece> expected;
  };
  const Piece command{0x1E, 4, text("SFWd")};
  // For example, 10 bytes give an 8-byte piece with wIndex 10, then a 2-byte piece of values 8 and
  // 9 with wIndex 0. An empty block and no block both send only the command.
  const std::vector<Case> cases{
      {countingBytes(10), {{0x1F, 10, countingBytes(8)}, {0x1F, 0, countingBytes(2, 8)}, command}},
      {countingBytes(8), {{0x1F, 8, countingBytes(8)}, command}},
      {countingBytes(4), {{0x1F, 4, countingBytes(4)}, command}},
      {countingBytes(1), {{0x1F, 1, countingBytes(1)}, command}},
      {Bytes{}, {command}},
      {std::nullopt, {command}},
  };
  for (const auto& c : cases) {
    // Cleared so each case compares only its own transfers.
    controller.device().clear();
    write_4cc("SFWd", c.data, 3);
    EXPECT_EQ(writtenPieces(controller.device().transfers()), c.expected)
        << (c.data ? std::to_string(c.data->size()) + " bytes" : "no data");
  }
}

// With extended data, both the extended bytes and the data go to one register chosen by the
// interface, 0x13 for 1 and 0x12 for 2. The extended bytes go first, and each write carries its
// own length in wIndex.
TEST_F(ChannelTest, ExtendedDataGoesFirstToTheExtendedRegisterThenData) {
  write_4cc("ABCD", Bytes{7, 8}, 1, Bytes{1, 2, 3});
  const std::vector<Piece> expected{{0x13, 3, {1, 2, 3}}, {0x13, 2, {7, 8}}, {0x1E, 4, text("ABCD")}};
  EXPECT_EQ(writtenPieces(controller.device().transfers()), expected);

  controller.device().clear();
  write_4cc("ABCD", Bytes{7, 8}, 2, Bytes{1, 2, 3});
  const std::vector<Piece> second{{0x12, 3, {1, 2, 3}}, {0x12, 2, {7, 8}}, {0x1E, 4, text("ABCD")}};
  EXPECT_EQ(writtenPieces(controller.device().transfers()), second);
}

TEST_F(ChannelTest, CommandTextGoesOutAsItsBytesWhateverItsLength) {
  // Five letters go out as five bytes with wIndex 5.
  write_4cc("DSRTX", std::nullopt, 2);
  // An empty command sends nothing at all, which is why only one piece is expected.
  write_4cc("", std::nullopt, 3);
  const std::vector<Piece> expected{{0x1E, 5, text("DSRTX")}};
  EXPECT_EQ(writtenPieces(controller.device().transfers()), expected);
}

// Interfaces without an entry fall back to the interface-1 register and print one line naming the
// interface asked for. Interface 3 has a plain register but none for extended data, so only its
// extended case falls back.
TEST_F(ChannelTest, DataRegisterTableAndItsFallback) {
  struct Case {
    unsigned interface;
    bool ext;
    unsigned expected;
    const char* message;  // nullptr: no line
  };
  const std::vector<Case> cases{
      {1, false, 0x09, nullptr},
      {2, false, 0x11, nullptr},
      {3, false, 0x1F, nullptr},
      {1, true, 0x13, nullptr},
      {2, true, 0x12, nullptr},
      {3, true, 0x13, "DATA3 not available, providing DATA1"},
      {0, false, 0x09, "DATA0 not available, providing DATA1"},
      {4, false, 0x09, "DATA4 not available, providing DATA1"},
      {12, true, 0x13, "DATA12 not available, providing DATA1"},
  };
  for (const auto& c : cases) {
    console.clear();
    const auto ext = c.ext ? std::optional<Bytes>(Bytes{}) : std::nullopt;  // only presence matters
    EXPECT_EQ(data_register_for_interface(c.interface, ext), c.expected) << c.interface << " ext " << c.ext;
    const auto expectedLines = c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{};
    EXPECT_EQ(console.lines(), expectedLines) << c.interface << " ext " << c.ext;
  }
}

// Interface 3 with extended data falls back twice, once for the extended bytes and once for the
// data, so the lookup line is printed once per write.
TEST_F(ChannelTest, FallbackRegisterIsLookedUpOncePerBlock) {
  write_4cc("SFWd", Bytes{9, 9}, 3, Bytes{1});
  const std::vector<Piece> expected{{0x13, 1, {1}}, {0x13, 2, {9, 9}}, {0x1E, 4, text("SFWd")}};
  EXPECT_EQ(writtenPieces(controller.device().transfers()), expected);
  EXPECT_EQ(console.lines(), std::vector<std::string>(2, "DATA3 not available, providing DATA1"));
}

// Transfers 0 and 3 of a 24-byte block fail. All three data pieces and the command, index 3, are
// still sent, and nothing is printed.
TEST_F(ChannelTest, FailedPiecesAreNeitherRetriedNorReported) {
  controller.device().failTransfer(0);
  controller.device().failTransfer(3);
  write_4cc("SFWd", countingBytes(24), 3);
  const auto transfers = controller.device().transfers();
  ASSERT_EQ(transfers.size(), 4U);
  EXPECT_FALSE(transfers[0].ok);
  EXPECT_FALSE(transfers[3].ok);
  EXPECT_EQ(transfers[3].data, text("SFWd"));
  EXPECT_TRUE(console.lines().empty());
}

TEST_F(ChannelTest, PiecesAfterTheDriverGoesAreSkipped) {
  // The responder runs inside each transfer. Clearing the driver during the third one stops every
  // later piece, so the count stays at 3 of the nine the block needs.
  controller.device().setResponder([&](const ControlSetup&, const Bytes&, std::size_t) {
    if (controller.device().transferCount() == 3) global_driver.store(nullptr);
    return Reply{};
  });
  write_4cc("SFWd", countingBytes(64), 3);
  EXPECT_EQ(controller.device().transferCount(), 3U);
}

TEST_F(ChannelTest, PollEndsAtOnceWhenTheFirstReplyShowsFinished) {
  // The arguments are the attempt count, the sleep in seconds between attempts and the interface,
  // as the busy-reply test shows with four sleeps of 0.25. The default reply counts as finished,
  // so a single 5-byte read from 0x1E with wIndex 0 is the whole poll.
  wait_for_command(15, 0.1, 3);
  const auto transfers = controller.device().transfers();
  ASSERT_EQ(transfers.size(), 1U);
  EXPECT_EQ(transfers[0].setup.bmRequestType, 0xC0);
  EXPECT_EQ(transfers[0].setup.bRequest, 0xFE);
  EXPECT_EQ(transfers[0].setup.wValue, 0x1E);
  EXPECT_EQ(transfers[0].setup.wIndex, 0);
  EXPECT_EQ(transfers[0].wLength, 5U);
  EXPECT_TRUE(sleeps.sleeps().empty());
  EXPECT_TRUE(console.lines().empty());
}

TEST_F(ChannelTest, PollRegisterFollowsTheInterface) {
  // The poll register follows the interface for 1 and 2 and is 0x1E for every other value,
  // including 0 and 9.
  const std::vector<std::pair<unsigned, std::uint16_t>> cases{{1, 0x08}, {2, 0x10}, {3, 0x1E}, {0, 0x1E}, {9, 0x1E}};
  for (const auto& [interface, reg] : cases) {
    controller.device().clear();
    wait_for_command(15, 0.1, interface);
    ASSERT_EQ(controller.device().transferCount(), 1U);
    EXPECT_EQ(controller.device().transfers()[0].setup.wValue, reg) << interface;
  }
}

// Replies that do not show completion: the poll keeps going until its attempts are used up.
TEST_F(ChannelTest, RepliesThatCountAsBusy) {
  struct Case {
    const char* name;
    Reply reply;
  };
  // A reply counts as finished only when it has at least three bytes and bytes 1 and 2 are zero. A
  // nonzero byte 1 or 2, a failed transfer and a too-short reply all count as busy.
  const std::vector<Case> cases{
      {"byte 1 set", Reply::with({0, 1, 0, 0, 0})},
      {"byte 2 set", Reply::with({0, 0, 1, 0, 0})},
      {"error text", Reply::with({4, '!', 'C', 'M', 'D'})},
      {"failed transfer", Reply::failure()},
      {"no bytes", Reply::with({})},
      {"only bytes 0 and 1", Reply::with({0, 0})},
  };
  for (const auto& c : cases) {
    controller.device().clear();
    console.clear();
    SleepRecorder recorder;
    controller.device().setResponder([&](const ControlSetup&, const Bytes&, std::size_t) { return c.reply; });
    // Four busy attempts give four reads, a sleep after each, and then one line about the wait.
    wait_for_command(4, 0.25, 3);
    EXPECT_EQ(controller.device().transferCount(), 4U) << c.name;
    EXPECT_EQ(recorder.sleeps(), std::vector<double>(4, 0.25)) << c.name;
    EXPECT_EQ(console.lines(), std::vector<std::string>{"wait_for_command is taking too long"}) << c.name;
  }
}

TEST_F(ChannelTest, ReplyWithBytesOneAndTwoButNotTheRestIsFinished) {
  controller.device().setResponder([](const ControlSetup&, const Bytes&, std::size_t) {
    // Byte 0 does not matter: three bytes with bytes 1 and 2 zero end the poll at the first reply.
    return Reply::with({9, 0, 0});
  });
  wait_for_command(15, 0.1, 3);
  EXPECT_EQ(controller.device().transferCount(), 1U);
  EXPECT_TRUE(sleeps.sleeps().empty());
}

TEST_F(ChannelTest, PollSleepsBetweenBusyRepliesUntilFinished) {
  controller.device().setResponder([&](const ControlSetup&, const Bytes&, std::size_t) {
    // Busy for the first two transfers and finished on the third: only busy replies are followed
    // by a sleep.
    return controller.device().transferCount() <= 2 ? Reply::with({0, 0x80, 0, 0, 0}) : Reply{};
  });
  wait_for_command(15, 0.1, 3);
  EXPECT_EQ(controller.device().transferCount(), 3U);
  EXPECT_EQ(sleeps.sleeps(), (std::vector<double>{0.1, 0.1}));
  EXPECT_TRUE(console.lines().empty());
}

// Zero attempts still make one. When that attempt is busy it sleeps once and prints the too-long
// line.
TEST_F(ChannelTest, ZeroRetriesStillMakesOneAttempt) {
  controller.device().setResponder([](const ControlSetup&, const Bytes&, std::size_t) {
    return Reply::with({0, 1, 1, 0, 0});
  });
  wait_for_command(0, 0.1, 3);
  EXPECT_EQ(controller.device().transferCount(), 1U);
  EXPECT_EQ(sleeps.sleeps(), std::vector<double>{0.1});
  EXPECT_EQ(console.lines(), std::vector<std::string>{"wait_for_command is taking too long"});

  controller.device().clear();
  controller.device().setResponder({});
  wait_for_command(0, 0.1, 3);
  EXPECT_EQ(controller.device().transferCount(), 1U);
  // The fixture recorder still holds the first sleep, so a size of 1 shows the finished reply
  // added none.
  EXPECT_EQ(sleeps.sleeps().size(), 1U);
}

// Each read asks the interface's data register for one byte more than requested. When an extended
// argument is present, even an empty one, it reads the extended register instead; for example,
// read_data(6, 3) reads 7 bytes from 0x1F.
TEST_F(ChannelTest, ReadDataAsksForOneByteMoreFromTheDataRegister) {
  controller.device().setResponder(
      [](const ControlSetup&, const Bytes&, std::size_t length) { return Reply::with(countingBytes(length, 0x40)); });
  EXPECT_EQ(read_data(6, 3), countingBytes(7, 0x40));
  EXPECT_EQ(read_data(1, 3), countingBytes(2, 0x40));
  EXPECT_EQ(read_data(2, 1), countingBytes(3, 0x40));
  EXPECT_EQ(read_data(2, 1, Bytes{}), countingBytes(3, 0x40));
  const auto transfers = controller.device().transfers();
  ASSERT_EQ(transfers.size(), 4U);
  const std::vector<std::pair<std::uint16_t, std::size_t>> expected{{0x1F, 7}, {0x1F, 2}, {0x09, 3}, {0x13, 3}};
  for (std::size_t i = 0; i < transfers.size(); ++i) {
    EXPECT_EQ(transfers[i].setup.bmRequestType, 0xC0);
    EXPECT_EQ(transfers[i].setup.bRequest, 0xFE);
    EXPECT_EQ(transfers[i].setup.wIndex, 0);
    EXPECT_EQ(transfers[i].setup.wValue, expected[i].first) << i;
    EXPECT_EQ(transfers[i].wLength, expected[i].second) << i;
  }
}

TEST_F(ChannelTest, ShortDataRepliesKeepTheirZeroFilledTailOnlyWithAStatusByte) {
  struct Case {
    const char* name;
    Reply reply;
    std::optional<Bytes> expected;
  };
  // A reply shorter than asked is zero-padded to the full seven bytes only when it holds at least
  // two bytes; one byte, no bytes or a failed transfer give no data.
  const std::vector<Case> cases{
      {"status byte present", Reply::with({7, 0x84}), Bytes{7, 0x84, 0, 0, 0, 0, 0}},
      {"only the leading byte", Reply::with({7}), std::nullopt},
      {"nothing", Reply::with({}), std::nullopt},
      {"failed", Reply::failure(), std::nullopt},
  };
  for (const auto& c : cases) {
    controller.device().setResponder([&](const ControlSetup&, const Bytes&, std::size_t) { return c.reply; });
    EXPECT_EQ(read_data(6, 3), c.expected) << c.name;
  }
}

// No driver at all, or a driver without a device: nothing is sent, the poll waits through
// every attempt and says so, and the read gives nothing.
TEST(ChannelWithoutController, SendsNothingAndWaitsThroughEveryAttempt) {
  for (const bool withDriver : {false, true}) {
    SCOPED_TRACE(withDriver ? "a driver without a device" : "no driver");
    // The global driver is swapped out here and put back at the end of each round, so other tests
    // see it unchanged.
    const auto previous = global_driver.exchange(nullptr);
    std::optional<DriverInstallation> installation;
    if (withDriver) installation.emplace();  // no device connected
    SleepRecorder sleeps;
    ConsoleCapture console;
    write_4cc("SFWd", Bytes{1, 2, 3}, 3);
    wait_for_command(15, 0.1, 3);
    EXPECT_FALSE(read_data(6, 3));
    // With no device to reply, all 15 attempts sleep, so a missing controller costs the full wait.
    EXPECT_EQ(sleeps.sleeps(), std::vector<double>(15, 0.1));
    EXPECT_EQ(console.lines(), std::vector<std::string>{"wait_for_command is taking too long"});
    installation.reset();
    global_driver.store(previous);
  }
}

TEST(ChannelWithoutController, DeviceRemovedMidRunMakesTheRestFail) {
  RecordingController controller;
  SleepRecorder sleeps;
  ConsoleCapture console;
  controller.installation().disconnect(1);
  write_4cc("SFWd", Bytes{1, 2, 3}, 3);
  EXPECT_FALSE(read_data(1, 3));
  // After the disconnect neither the write nor the read reaches the device: nothing is recorded
  // and the read gives no data.
  EXPECT_EQ(controller.device().transferCount(), 0U);
}

}  // namespace
}  // namespace korvane
