// Injected faults: result codes per task and per call, busy time, stalls, short replies,
// unplug, latency; and the reboot's bus events.
#include <gtest/gtest.h>

#include "model_host.h"

namespace korvane::testing {
namespace {

using sim::Task;
using sim::TransferStatus;

// A full 64-byte block, the most one SFWd takes; its 0x22 fill only has to differ from the 0x33
// blocks the tests send after it.
const Bytes kBlock(64, 0x22);

// The injected code replaces one SFWd result and leaves every other call to the model's own logic,
// so the host's retry of the same block goes through normally.
TEST(FaultInjection, ResultCodeOnTheNthCallOnlyAndTheFailedBlockIsNotTaken) {
  sim::DockOptions options;
  // Result 4 on the second SFWd call only; an onCall of 0 would hit every call, as the
  // InjectedCode cases do.
  options.failures.push_back({Task::SFWd, 4, 2});
  sim::ControllerModel model(options);
  ModelHost host(model);
  host.sfwi();
  // 0x80 is result 0 with the more-data flag set, because no image marker has given the model a
  // length to stop at.
  EXPECT_EQ(host.sfwd(kBlock), 0x80);
  EXPECT_EQ(host.sfwd(Bytes(64, 0x33)), 4);
  EXPECT_EQ(host.sfwd(Bytes(64, 0x33)), 0x80) << "the host's single retry succeeds";
  // A 4-byte SFWd is accepted only if it matches the start of the previous block; the first block
  // was 0x22, so 0x80 here shows the retried 0x33 block was taken.
  EXPECT_EQ(host.sfwd({0x33, 0x33, 0x33, 0x33}), 0x80) << "the previous block is the retried one";
  // The refused call still counts, so four calls are recorded for four SFWd tasks.
  EXPECT_EQ(model.taskCalls(Task::SFWd), 4u);
}

// One injected-code case: the task and code to inject, a run that performs that task through the
// host and returns its output bytes, and the output expected.
struct CodeCase {
  const char* name;
  Task task;
  std::uint8_t code;
  std::function<Bytes(ModelHost&)> run;
  Bytes expected;
};

class InjectedCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(InjectedCode, ReplacesTheResultOnEveryCall) {
  sim::DockOptions options;
  options.failures.push_back({GetParam().task, GetParam().code, 0});
  sim::ControllerModel model(options);
  ModelHost host(model);
  // Running twice shows the code is not spent on the first call.
  EXPECT_EQ(GetParam().run(host), GetParam().expected);
  EXPECT_EQ(GetParam().run(host), GetParam().expected);
}

// Only the result code changes SFWi's output. For SFWd and SFWs the more-data flag is clear as
// well, and SFWs reports a piece count of 0 in byte 1 instead of the 1 a normal first piece gets.
const CodeCase kCodes[] = {
    {"Sfwi", Task::SFWi, 5, [](ModelHost& h) { return h.sfwi(); }, {5, 0, 0x02, 0, 0, 0}},
    {"Sfwd",
     Task::SFWd,
     13,
     [](ModelHost& h) {
       // SFWi first, otherwise SFWd would fail with its own sequence error 6 and never reach the
       // injected code.
       h.sfwi();
       return Bytes{h.sfwd(kBlock)};
     },
     {13}},
    {"Sfws",
     Task::SFWs,
     12,
     [](ModelHost& h) {
       h.sfwi();
       return h.sfws(kBlock);
     },
     {12, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Controller, InjectedCode, ::testing::ValuesIn(kCodes),
                         [](const auto& param) { return std::string(param.param.name); });

// A DSRT that returns an error code still finishes its polls, but no reboot follows it.
TEST(FaultInjection, DsrtFaultKeepsTheDockRunning) {
  sim::DockOptions options;
  options.failures.push_back({Task::DSRT, 4, 0});
  sim::ControllerModel model(options);
  ModelHost host(model);
  host.dsrt();
  host.waitDone();
  EXPECT_EQ(model.rebootCount(), 0u);
}

// waitDone returns the number of polls that read busy, so five busy polls give exactly 5.
TEST(FaultInjection, BusyPollsDelayCompletion) {
  sim::DockOptions options;
  options.busy[Task::SFWs].polls = 5;
  sim::ControllerModel model(options);
  ModelHost host(model);
  host.sfwi();
  // Written by hand instead of host.sfws, because task() drops the count waitDone returns.
  host.writeBlock(kDataReg, kBlock);
  host.writeBlock(kCommandReg, {'S', 'F', 'W', 's'});
  EXPECT_EQ(host.waitDone(), 5u);
}

// Busy time is measured on the clock, not in polls, so ten quick polls against one hour never see
// the command finish.
TEST(FaultInjection, BusyTimeKeepsTheCommandRunning) {
  sim::DockOptions options;
  options.busy[Task::SFWi].time = std::chrono::hours(1);
  sim::ControllerModel model(options);
  ModelHost host(model);
  host.writeBlock(kCommandReg, {'S', 'F', 'W', 'i'});
  EXPECT_EQ(host.waitDone(10), std::nullopt);
}

// stallAt counts transfers from 1. The 10-byte write goes as an 8-byte piece and a 2-byte piece,
// so the second piece is the stalled one, at record index 1.
TEST(FaultInjection, StallAtTheNthTransferHasNoEffect) {
  sim::DockOptions options;
  options.stallAt = 2;
  sim::ControllerModel model(options);
  ModelHost host(model);
  host.writeBlock(kDataReg, Bytes(10, 7));  // transfers 1 and 2
  EXPECT_EQ(model.transfers()[1].status, TransferStatus::Stall);
  // Unlike a stall the model raises itself, which abandons the block, an injected stall changes no
  // state, so the 2-byte rest is accepted when sent again.
  EXPECT_EQ(host.out(kDataReg, 0, {7, 7}).status, TransferStatus::Ok) << "the block is still open";
  // The leading byte is the count of bytes after it, the 3-byte wLength minus 1.
  EXPECT_EQ(host.read(kDataReg, 3), (Bytes{2, 7, 7}));
}

// A short reply fills only buffer[0] with the low byte of the default version 0x0100, and leaves
// the caller's 0xEE bytes after it untouched.
TEST(FaultInjection, ShortReadAnswersOnlyTheLeadingByte) {
  sim::DockOptions options;
  options.shortAt = 1;
  sim::ControllerModel model(options);
  ModelHost host(model);
  Bytes buffer(9, 0xEE);
  const auto reply = host.in(kVersionReg, buffer);
  EXPECT_EQ(reply.status, TransferStatus::Ok);
  EXPECT_EQ(reply.length, 1u);
  EXPECT_EQ(buffer, (Bytes{0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(model.transfers()[0].data, (Bytes{0x00}));
}

// A short write reports Ok with length 0, and its bytes never reach the register, which still
// reads as zeros.
TEST(FaultInjection, ShortWriteIsDropped) {
  sim::DockOptions options;
  options.shortAt = 1;
  sim::ControllerModel model(options);
  ModelHost host(model);
  const auto reply = host.out(kDataReg, 2, {1, 2});
  EXPECT_EQ(reply.status, TransferStatus::Ok);
  EXPECT_EQ(reply.length, 0u);
  EXPECT_EQ(host.read(kDataReg, 3), (Bytes{2, 0, 0}));
}

// After the second transfer the leave event fires exactly once. Later transfers fail with NoDevice
// and are still recorded, and no come-back event ever follows.
TEST(FaultInjection, UnplugAfterNTransfersLeavesTheBusForGood) {
  sim::DockOptions options;
  options.unplugAfter = 2;
  sim::ControllerModel model(options);
  int leaves = 0;
  int comeBacks = 0;
  model.setBusEvents({[&] { ++leaves; }, [&](std::chrono::milliseconds) { ++comeBacks; }});
  ModelHost host(model);
  EXPECT_TRUE(host.read(kVersionReg, 9));
  EXPECT_TRUE(host.read(kVersionReg, 9));
  EXPECT_EQ(leaves, 1);
  Bytes buffer(9);
  EXPECT_EQ(host.in(kVersionReg, buffer).status, TransferStatus::NoDevice);
  EXPECT_FALSE(model.onBus());
  EXPECT_EQ(comeBacks, 0);
  EXPECT_EQ(model.transfers().back().status, TransferStatus::NoDevice);
}

// One version read plus a 10-byte write sent as two pieces make three transfers, so three sleeps
// of 200 µs; the sleeper only records them.
TEST(FaultInjection, LatencyIsAddedToEveryTransfer) {
  sim::DockOptions options;
  options.latency = std::chrono::microseconds(200);
  sim::ControllerModel model(options);
  std::vector<std::chrono::microseconds> waits;
  model.setLatencySleeper([&](std::chrono::microseconds us) { waits.push_back(us); });
  ModelHost host(model);
  host.read(kVersionReg, 9);
  host.writeBlock(kDataReg, Bytes(10, 1));
  EXPECT_EQ(waits, std::vector<std::chrono::microseconds>(3, std::chrono::microseconds(200)));
}

// Nothing happens on the bus until the host polls. That first poll reads finished, and only then
// do the leave event and the come-back with its delay follow.
TEST(Reboot, FirstPollReadsFinishedThenTheDockLeavesAndComesBackAfterItsDelay) {
  sim::DockOptions options;
  options.rebootDelay = std::chrono::hours(1);
  sim::ControllerModel model(options);
  std::vector<std::string> events;
  model.setBusEvents(
      {[&] { events.push_back("leave"); },
       [&](std::chrono::milliseconds delay) { events.push_back("back after " + std::to_string(delay.count())); }});
  ModelHost host(model);
  host.writeBlock(kDataReg, {0, 0});
  host.writeBlock(kCommandReg, {'D', 'S', 'R', 'T'});
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(host.read(kCommandReg, 5), (Bytes{4, 0, 0, 0, 0}));
  // One hour is reported as 3600000 ms. The model stays off the bus, because only the delay is
  // announced here.
  EXPECT_EQ(events, (std::vector<std::string>{"leave", "back after 3600000"}));
  EXPECT_FALSE(model.onBus());
  Bytes buffer(9);
  EXPECT_EQ(host.in(kVersionReg, buffer).status, TransferStatus::NoDevice);
}

}  // namespace
}  // namespace korvane::testing
