// The controller's register map: joined writes, reads with a leading byte, the version
// register, the command register while a command runs, and the transfers it refuses.
#include <gtest/gtest.h>

#include "model_host.h"

namespace korvane::testing {
namespace {

using sim::TransferStatus;

// The 10 bytes go as pieces of 8 and 2. A read of 13 answers a leading 12, the count of bytes
// after it, then the 10 bytes written and zeros past them.
TEST(RegisterMap, PiecesJoinIntoTheDataRegisterAndReadBackAfterALeadingByte) {
  sim::ControllerModel model;
  ModelHost host(model);
  const Bytes block{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  host.writeBlock(kDataReg, block);
  const auto reply = host.read(kDataReg, 13);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, (Bytes{12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}));
}

TEST(RegisterMap, VersionRegisterAnswersTheVersionLowByteFirst) {
  sim::DockOptions options;
  options.version = 0x1234;
  sim::ControllerModel model(options);
  // The version register has no leading byte; 0x1234 comes back as 0x34, 0x12.
  EXPECT_EQ(ModelHost(model).read(kVersionReg, 9), (Bytes{0x34, 0x12, 0, 0, 0, 0, 0, 0, 0}));
}

// With two busy polls, the command register echoes SFWi twice and then reads zeros. After that,
// the data register holds SFWi's output.
TEST(RegisterMap, CommandRegisterReadsTheCommandWhileItRunsThenZeros) {
  sim::DockOptions options;
  options.busy[sim::Task::SFWi].polls = 2;
  sim::ControllerModel model(options);
  ModelHost host(model);
  host.writeBlock(kCommandReg, {'S', 'F', 'W', 'i'});
  EXPECT_EQ(host.read(kCommandReg, 5), (Bytes{4, 'S', 'F', 'W', 'i'}));
  EXPECT_EQ(host.read(kCommandReg, 5), (Bytes{4, 'S', 'F', 'W', 'i'}));
  EXPECT_EQ(host.read(kCommandReg, 5), (Bytes{4, 0, 0, 0, 0}));
  EXPECT_EQ(host.read(kDataReg, 7), (Bytes{6, 0, 0, 0x02, 0, 0, 0}));
}

TEST(RegisterMap, DataRegisterKeepsItsInputUntilTheCommandFinishes) {
  sim::DockOptions options;
  options.busy[sim::Task::SFWd].polls = 1;
  sim::ControllerModel model(options);
  ModelHost host(model);
  host.sfwi();
  host.writeBlock(kDataReg, Bytes(64, 0xAB));
  host.writeBlock(kCommandReg, {'S', 'F', 'W', 'd'});
  // While the command is busy, the data register still holds its input block, so the first byte
  // reads 0xAB rather than a result.
  EXPECT_EQ(host.read(kDataReg, 2), (Bytes{1, 0xAB}));
  EXPECT_EQ(host.waitDone(), 1u);
  EXPECT_EQ(host.read(kDataReg, 2), (Bytes{1, 0x80}));
}

TEST(RegisterMap, UnknownCommandLeavesAnErrorTextThatNeverReadsFinished) {
  sim::ControllerModel model;
  ModelHost host(model);
  host.writeBlock(kCommandReg, {'A', 'B', 'C', 'D'});
  // The error text leaves bytes 1 and 2 non-zero, so no poll ever counts as finished.
  EXPECT_EQ(host.waitDone(5), std::nullopt);
  EXPECT_EQ(host.read(kCommandReg, 5), (Bytes{4, '!', 'C', 'M', 'D'}));
}

// A transfer the model must refuse, named for the rule it breaks.
struct RefusedCase {
  const char* name;
  std::function<sim::DeviceReply(ModelHost&)> transfer;
};

class RefusedTransfer : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTransfer, Stalls) {
  sim::ControllerModel model;
  ModelHost host(model);
  EXPECT_EQ(GetParam().transfer(host).status, TransferStatus::Stall);
  const auto records = model.transfers();
  ASSERT_FALSE(records.empty());
  // A refused transfer is still recorded, with status Stall.
  EXPECT_EQ(records.back().status, TransferStatus::Stall);
}

// Sends an IN request with a zeroed buffer of the given length; the defaults are the request type
// and request the model accepts.
sim::DeviceReply readOf(ModelHost& host, std::uint16_t reg, std::size_t length, std::uint16_t wIndex = 0,
                        std::uint8_t type = 0xC0, std::uint8_t request = 0xFE) {
  Bytes buffer(length, 0);
  return host.in(reg, buffer, wIndex, type, request);
}

// Accepted requests are OUT 0x40/0xFD and IN 0xC0/0xFE. Pieces are 1 to 8 bytes, and only a first
// piece carries the block length in wIndex. Blocks are at most 64 bytes for data and 4 for a
// command. IN needs wIndex 0 and a length of at least 1, at most 9 for version, 5 for command and
// 65 for data.
const RefusedCase kRefused[] = {
    {"WriteWithClassRequestType", [](ModelHost& h) { return h.out(kDataReg, 1, {1}, 0x41); }},
    {"WriteWithUnknownRequest", [](ModelHost& h) { return h.out(kDataReg, 1, {1}, 0x40, 0xFC); }},
    {"WritePieceOfNineBytes", [](ModelHost& h) { return h.out(kDataReg, 9, Bytes(9, 1)); }},
    {"EmptyWritePiece", [](ModelHost& h) { return h.out(kDataReg, 1, {}); }},
    {"LaterPieceWithoutAFirst",
     [](ModelHost& h) {
       // wIndex 0 marks a later piece, and none can come before a first piece opens a block.
       return h.out(kDataReg, 0, {1, 2});
     }},
    {"FirstPieceShorterThanItsBlock",
     [](ModelHost& h) {
       // A 10-byte block needs an 8-byte first piece, not 4 bytes.
       return h.out(kDataReg, 10, {1, 2, 3, 4});
     }},
    {"LastPieceLongerThanTheRest",
     [](ModelHost& h) {
       h.out(kDataReg, 10, Bytes(8, 1));
       // After 8 of 10 bytes only 2 remain, so a 3-byte piece overruns the block.
       return h.out(kDataReg, 0, Bytes(3, 1));
     }},
    {"PieceForAnotherRegisterMidBlock",
     [](ModelHost& h) {
       h.out(kDataReg, 10, Bytes(8, 1));
       // While the data block is open, only pieces for the data register are taken.
       return h.out(kCommandReg, 0, Bytes(2, 1));
     }},
    {"DataBlockOver64Bytes", [](ModelHost& h) { return h.out(kDataReg, 65, Bytes(8, 1)); }},
    {"CommandOver4Bytes", [](ModelHost& h) { return h.out(kCommandReg, 5, Bytes(5, 'A')); }},
    {"WriteToUnknownRegister", [](ModelHost& h) { return h.out(0x20, 1, {1}); }},
    {"WriteToVersionRegister", [](ModelHost& h) { return h.out(kVersionReg, 1, {1}); }},
    {"ReadOfUnknownRegister", [](ModelHost& h) { return readOf(h, 0x07, 5); }},
    {"ReadWithNonZeroIndex", [](ModelHost& h) { return readOf(h, kDataReg, 5, 1); }},
    {"ReadWithUnknownRequest", [](ModelHost& h) { return readOf(h, kDataReg, 5, 0, 0xC0, 0xFD); }},
    {"ReadOfNothing", [](ModelHost& h) { return readOf(h, kDataReg, 0); }},
    {"VersionReadOver9Bytes", [](ModelHost& h) { return readOf(h, kVersionReg, 10); }},
    {"CommandReadOver5Bytes", [](ModelHost& h) { return readOf(h, kCommandReg, 6); }},
    {"DataReadOver65Bytes", [](ModelHost& h) { return readOf(h, kDataReg, 66); }},
};

INSTANTIATE_TEST_SUITE_P(Controller, RefusedTransfer, ::testing::ValuesIn(kRefused),
                         [](const auto& param) { return std::string(param.param.name); });

// One byte when 2 remain is refused, and the refusal abandons the block. The correct 2-byte piece
// is then a later piece without a first, and is refused too.
TEST(RegisterMap, AStalledPieceDropsItsBlock) {
  sim::ControllerModel model;
  ModelHost host(model);
  host.out(kDataReg, 10, Bytes(8, 1));
  EXPECT_EQ(host.out(kDataReg, 0, Bytes(1, 1)).status, TransferStatus::Stall);
  EXPECT_EQ(host.out(kDataReg, 0, Bytes(2, 1)).status, TransferStatus::Stall) << "the block was abandoned";
}

// Four records: the 9-byte write as pieces of 8 and 1 with the length only in the first wIndex,
// the version read with its wLength and answer, and the refused read as a Stall carrying no data.
TEST(RegisterMap, EveryTransferIsRecordedAsTheDeviceSawIt) {
  sim::ControllerModel model;
  ModelHost host(model);
  host.writeBlock(kDataReg, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  host.read(kVersionReg, 9);
  readOf(host, 0x07, 3);
  const auto records = model.transfers();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].setup.wIndex, 9);
  EXPECT_EQ(records[0].data, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(records[1].setup.wIndex, 0);
  EXPECT_EQ(records[1].data, (Bytes{9}));
  EXPECT_EQ(records[2].setup.bmRequestType, 0xC0);
  EXPECT_EQ(records[2].wLength, 9);
  EXPECT_EQ(records[2].data, (Bytes{0x00, 0x01, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(records[3].status, TransferStatus::Stall);
  EXPECT_TRUE(records[3].data.empty());
}

}  // namespace
}  // namespace korvane::testing
