// End to end through the real libusb backend: the Driver in global_driver talks to the
// controller model behind an emulated USB device, through the 4CC channel.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "protocol/channel.h"
#include "protocol/tasks.h"
#include "protocol/timing.h"
#include "protocol/update_sequence.h"
#include "support/signed_image.h"
#include "support/temporary_home.h"
#include "usb_libusb/emulated_bus_fixture.h"

namespace korvane {
namespace {

using testing::EmulatedBusTest;
using testing::kBusWait;
using testing::waitUntil;
using namespace std::chrono_literals;

// Passed as the interface argument to every 4CC helper in these tests, so the command, the wait
// and the reply read all address the same channel.
constexpr unsigned kTaskInterface = 3;

class EndToEndTest : public EmulatedBusTest {
 protected:
  // Order matters here: the observer is registered before the driver starts so no removal is
  // missed, and global_driver is set only once the driver exists, because the 4CC helpers used
  // below take no driver argument.
  void SetUp() override {
    EmulatedBusTest::SetUp();
    // The installed sleeper ignores the requested seconds and always sleeps 1 ms.
    setSleeperForTesting([](double) { std::this_thread::sleep_for(1ms); });
    sim::DockOptions options;
    // The version register reads back low byte first, so 0x1234 arrives as 0x34 then 0x12.
    options.version = 0x1234;
    options.rebootDelay = 100ms;
    model = std::make_shared<sim::ControllerModel>(options);
    plugModel(model);
    // The callback records the ID of each attachment that leaves; wasRemoved reads the same set
    // from the test thread, so both sides take mutex.
    observers.push_back(center.addObserver(USBDeviceDisconnected, [this](const Notification& n) {
      const auto& payload = std::any_cast<const NotificationDictionary&>(n.object);
      std::lock_guard lock(mutex);
      removed.insert(std::any_cast<std::uint64_t>(payload.at("id")));
    }));
    startDriver();
    global_driver.store(driver);
    // Failing here ends the test before its body runs if the dock has not appeared within
    // kBusWait.
    ASSERT_TRUE(waitUntil([this] { return hasDevice(); }, kBusWait)) << "the virtual dock was not found";
  }

  // Undoes SetUp in reverse: the global pointer and observers go first and the default sleeper
  // comes back before the base fixture tears down.
  void TearDown() override {
    global_driver.store(nullptr);
    for (auto token : observers) center.removeObserver(token);
    setSleeperForTesting({});
    EmulatedBusTest::TearDown();
  }

  bool wasRemoved(std::uint64_t id) {
    std::lock_guard lock(mutex);
    return removed.contains(id);
  }

  // Shared with each test so it can inspect task calls, reboots, flash and signature state.
  std::shared_ptr<sim::ControllerModel> model;
  std::vector<NotificationCenter::Token> observers;
  std::mutex mutex;
  std::set<std::uint64_t> removed;
};

TEST_F(EndToEndTest, DriverReadsTheVersionRegister) {
  // Nine bytes are asked for; only the first two carry the version.
  const auto version = driver->usb_read(kRegisterReadRequestType, kRegisterReadRequest, kVersionRegister, 0, 9);
  ASSERT_TRUE(version);
  EXPECT_EQ((*version)[0], 0x34);
  EXPECT_EQ((*version)[1], 0x12);
}

// Success is a zero low nibble in byte 1 of the seven-byte reply, and byte 3 must carry the
// model's keyFlags; the model must have seen SFWi exactly once.
TEST_F(EndToEndTest, FourCCCommandRunsThroughTheChannelAndItsReplyIsRead) {
  write_4cc("SFWi", std::nullopt, kTaskInterface);
  wait_for_command(20, 0.001, kTaskInterface);
  const auto reply = read_data(6, kTaskInterface);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->size(), 7U);
  EXPECT_EQ((*reply)[1] & 0x0F, 0) << "SFWi succeeded";
  EXPECT_EQ((*reply)[3], model->options().keyFlags);
  EXPECT_EQ(model->taskCalls(sim::Task::SFWi), 1U);
}

// A reboot re-enumerates the dock: the old ID is reported removed, and a different ID appears for
// the new attachment.
TEST_F(EndToEndTest, RebootIsSeenAsUnplugAndReplugUnderANewID) {
  const auto before = currentID();
  slave_reboot(0);
  ASSERT_TRUE(waitUntil([&] { return wasRemoved(before); }, kBusWait)) << "the dock never left the bus";
  ASSERT_TRUE(waitUntil([&] { return hasDevice() && currentID() != before; }, kBusWait)) << "the dock never came back";
  EXPECT_EQ(model->rebootCount(), 1U);

  const auto version = driver->usb_read(kRegisterReadRequestType, kRegisterReadRequest, kVersionRegister, 0, 9);
  ASSERT_TRUE(version) << "the new attachment answers";
  EXPECT_EQ((*version)[0], 0x34) << "no update was made, so the old version runs";
}

// The whole signed update of a 64 KiB image over libusb: the dock verifies the signature,
// and after its reboot it runs the new image under a new attachment.
TEST_F(EndToEndTest, SignedUpdateOfA64KiBImageIsInstalled) {
  testing::TemporaryHome home;
  // The image carries version 0x0201; what the dock stores is everything after the first
  // kMinimumBinLength bytes, and the version register then reads 0x01, 0x02.
  const Bytes bin = testing::signedTestImage(64 * 1024, 0x0201);

  ASSERT_TRUE(secure_update_binary(bin, {}, "pss"));
  EXPECT_TRUE(model->signatureAccepted());
  const auto before = currentID();
  slave_reboot(0);
  ASSERT_TRUE(waitUntil([&] { return hasDevice() && currentID() != before; }, kBusWait)) << "the dock never came back";

  EXPECT_EQ(model->version(), 0x0201);
  EXPECT_EQ(model->flash(), Bytes(bin.begin() + kMinimumBinLength, bin.end()));
  const auto version = driver->usb_read(kRegisterReadRequestType, kRegisterReadRequest, kVersionRegister, 0, 9);
  ASSERT_TRUE(version);
  EXPECT_EQ((*version)[0], 0x01);
  EXPECT_EQ((*version)[1], 0x02);
  // TemporaryHome supplies the protocol log location; the update must have logged its success line
  // there.
  EXPECT_NE(testing::TemporaryHome::read(home.protocolLog()).find("SWFs completed SUCCESSFULLY"), std::string::npos);
}

}  // namespace
}  // namespace korvane
