// The in-process bus under a real Driver: arrival, transfers through the 4CC channel,
// unplug, and the re-plug under a new device ID after a reboot.
#include <gtest/gtest.h>

#include <array>

#include "protocol/channel.h"
#include "support/virtual_dock_fixture.h"

namespace korvane::testing {
namespace {

// Uses the fixture's driver, backend and dock, and its channel helpers with their recorded sleeps
// and console lines.
class InProcessBackendTest : public VirtualDockTest {};

TEST_F(InProcessBackendTest, DriverFindsTheDockAndReadsItsVersion) {
  EXPECT_TRUE(driver->usb_find());
  EXPECT_EQ(driver->deviceInfo()->id, backend->deviceId(dock));
  EXPECT_EQ(driver->deviceInfo()->name, "Korvane VAD (virtual)");
  // A vendor IN read of the version register, 9 bytes, with the default 0x0100 sent low byte
  // first.
  const auto reply = driver->usb_read(0xC0, 0xFE, 0x06, 0, 9);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, (Bytes{0x00, 0x01, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(InProcessBackendTest, ChannelRunsSfwiAndReadsItsOutput) {
  write_4cc("SFWi");
  wait_for_command(15, 0.1, 3);
  const auto reply = read_data(6, 3);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, (Bytes{6, 0x00, 0x00, 0x02, 0, 0, 0}));
  // SFWi finishes on the first poll, so the channel waits without recording any sleep.
  EXPECT_TRUE(sleeps().empty());
}

TEST_F(InProcessBackendTest, UnplugIsSeenAndTransfersFail) {
  backend->unplug(dock);
  // The driver notices the unplug asynchronously, so the test waits until deviceInfo clears before
  // it checks that reads fail.
  ASSERT_TRUE(waitUntil([this] { return !driver->deviceInfo(); }));
  EXPECT_FALSE(driver->usb_read(0xC0, 0xFE, 0x06, 0, 9));
}

// The channel tells a controller that left from one that went silent, and ends its wait at
// once for either instead of polling out its attempts.
TEST_F(InProcessBackendTest, ChannelEndsTheWaitAtOnceForAVanishedOrSilentController) {
  const ControllerLink link(*driver->findAndBind());
  // Clears the records so the checks on sleeps and console lines cover only what follows.
  clearRecords();
  backend->unplug(dock);
  const Bytes command{'S', 'F', 'W', 'i'};
  EXPECT_EQ(link.controlOut({0x40, 0xFD, 0x1E, 4}, command).failure, TransferFailure::gone);
  EXPECT_EQ(wait_for_command_checked(link, 15, 0.1, 3), ReplyLoss::gone);
  EXPECT_TRUE(sleeps().empty());
  EXPECT_TRUE(consoleLines().empty());

  sim::DockOptions silent;
  silent.silentFrom = 2;
  // A 1 ms timeout keeps each unanswered transfer to the silent dock from holding up the test.
  backend->setTransferTimeout(std::chrono::milliseconds(1));
  const auto quiet = backend->plug(silent);
  // The driver has switched over only once it reports the new dock's own ID.
  ASSERT_TRUE(waitUntil([&] { return driver->deviceInfo() && driver->deviceInfo()->id == backend->deviceId(quiet); }));
  // silentFrom 2 still lets this read be answered; the 4CC transfers after it get no reply.
  EXPECT_TRUE(driver->usb_read(0xC0, 0xFE, 0x06, 0, 9));
  const ControllerLink quietLink(*driver->findAndBind());
  Bytes reply(7, 0);
  EXPECT_EQ(write_4cc_checked(quietLink, "SFWi", std::nullopt, 3), ReplyLoss::timedOut);
  EXPECT_EQ(wait_for_command_checked(quietLink, 15, 0.1, 3), ReplyLoss::timedOut);
  EXPECT_EQ(read_data_checked(quietLink, reply, 3), ReplyLoss::timedOut);
  EXPECT_TRUE(sleeps().empty());
  // The model records the unanswered transfer as Timeout.
  EXPECT_EQ(quiet->transfers().back().status, sim::TransferStatus::Timeout);
}

TEST_F(InProcessBackendTest, RebootComesBackUnderANewDeviceId) {
  const auto before = driver->deviceInfo()->id;
  const ControllerLink link(*driver->findAndBind());
  // DSRT takes two zero data bytes, the same ones ModelHost::dsrt writes.
  write_4cc(link, "DSRT", Bytes{0, 0});
  wait_for_command(link, 15, 0.1, 3);
  ASSERT_TRUE(waitUntil([&] { return driver->deviceInfo() && driver->deviceInfo()->id != before; }));
  EXPECT_EQ(dock->rebootCount(), 1u);
  std::array<std::uint8_t, 9> reply{};
  // The link stays bound to the attachment that was there before the reboot, so it no longer
  // reaches the dock even though the driver has a new one.
  EXPECT_FALSE(link.reachable());
  EXPECT_FALSE(link.controlIn({0xC0, 0xFE, 0x06, 0}, reply).ok) << "the bound attachment is gone";
  EXPECT_TRUE(driver->usb_read(0xC0, 0xFE, 0x06, 0, 9));
}

// Docks already attached are reported inside watch() itself, before run() starts. Later arrivals
// come from the loop thread, hence the mutex.
TEST(InProcessBackend, WatchReportsAttachedDocksSynchronouslyAndOnce) {
  auto backend = std::make_shared<sim::InProcessBackend>();
  const auto dock = backend->plug();
  std::mutex mutex;
  std::vector<std::uint64_t> added;
  backend->watch(
      {0x0451, 0xACE1},
      [&](RawUsbDevice& d) {
        std::lock_guard lock(mutex);
        added.push_back(*d.registryEntryID());
      },
      [](std::optional<std::uint64_t>) {});
  EXPECT_EQ(added, std::vector<std::uint64_t>{*backend->deviceId(dock)});
  std::thread loop([&] { backend->run(); });
  const auto second = backend->plug();  // reported after the first dock's queued arrival
  const bool seen = waitUntil([&] {
    std::lock_guard lock(mutex);
    return added.size() >= 2;
  });
  // Stopped and joined before the assertion, so the thread is joined even when the second dock was
  // never seen.
  backend->stop();
  loop.join();
  ASSERT_TRUE(seen);
  // Exactly two entries show that each dock was reported once and in plug order.
  EXPECT_EQ(added, (std::vector<std::uint64_t>{*backend->deviceId(dock), *backend->deviceId(second)}));
}

}  // namespace
}  // namespace korvane::testing
