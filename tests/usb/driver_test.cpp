// Driver: the current-device record built from the monitor's notifications, the two
// transfer operations on it, binding a run to one attached device, and replacement while
// another thread transfers.
#include "usb/driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include "support/recording_backend.h"

namespace korvane {
namespace {

using testing::ConsoleCapture;
using testing::DriverInstallation;
using testing::RecordingDevice;
using testing::recordingDeviceRecord;
using testing::Reply;

constexpr std::uint8_t kReadType = 0xC0;
constexpr std::uint8_t kReadRequest = 0xFE;

class DriverTest : public ::testing::Test {
 protected:
  std::optional<Bytes> read(std::uint16_t length) {
    return installation.driver().usb_read(kReadType, kReadRequest, 0x06, 0, length);
  }
  std::uint32_t write(const Bytes& data) { return installation.driver().usb_write(0x40, 0xFD, 0x1F, 7, data); }
  std::optional<std::uint64_t> currentID() {
    const auto info = installation.driver().deviceInfo();
    return info ? std::optional(info->id) : std::nullopt;
  }

  DriverInstallation installation{false};
  std::shared_ptr<RecordingDevice> first = std::make_shared<RecordingDevice>();
  std::shared_ptr<RecordingDevice> second = std::make_shared<RecordingDevice>();
};

TEST_F(DriverTest, UsbFindReportsStateBuiltByNotifications) {
  ConsoleCapture console;
  EXPECT_FALSE(installation.driver().usb_find());
  EXPECT_EQ(console.lines(), std::vector<std::string>{"Checking for TI SOC on USB via IOKit driver"});

  console.clear();
  // Any vendor and product the monitor announces becomes the current device.
  installation.connect(recordingDeviceRecord(10, first, 0x1234, 0x5678));
  EXPECT_TRUE(installation.driver().usb_find());
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{"Checking for TI SOC on USB via IOKit driver", "Found TI SOC on IOKit"}));
}

TEST_F(DriverTest, SecondArrivalReplacesTheFirstWithoutRemoval) {
  installation.connect(recordingDeviceRecord(10, first));
  installation.connect(recordingDeviceRecord(11, second));
  EXPECT_EQ(currentID(), 11U);
  ASSERT_TRUE(read(9));
  EXPECT_EQ(first->transferCount(), 0U);
  EXPECT_EQ(second->transferCount(), 1U);
}

TEST_F(DriverTest, RemovalOfAnotherDeviceKeepsTheCurrentOne) {
  installation.connect(recordingDeviceRecord(10, first));
  installation.disconnect(99);
  EXPECT_EQ(currentID(), 10U);
  EXPECT_TRUE(read(9));
}

TEST_F(DriverTest, RemovalOfTheCurrentDeviceClearsItAndTransfersFail) {
  installation.connect(recordingDeviceRecord(10, first));
  installation.disconnect(10);
  EXPECT_FALSE(currentID());
  EXPECT_FALSE(installation.driver().usb_find());
  EXPECT_FALSE(read(9));
  EXPECT_EQ(write({1, 2, 3}), 0U);
  EXPECT_EQ(first->transferCount(), 0U);
}

// The device stays open while any record of it lives (a copy taken by a transfer, a bound
// run) and is closed when the last one goes; its removal drops every record the driver holds.
TEST_F(DriverTest, DeviceIsClosedWhenItsLastRecordGoes) {
  const std::weak_ptr<RecordingDevice> handle = first;
  installation.connect(recordingDeviceRecord(10, std::exchange(first, nullptr)));
  auto bound = installation.driver().findAndBind();
  ASSERT_TRUE(bound);
  auto copy = installation.driver().deviceInfo();

  installation.disconnect(10);
  EXPECT_FALSE(bound->present->load()) << "the run was not told that its controller left";
  copy.reset();
  EXPECT_FALSE(handle.expired()) << "the bound run still holds the device open";
  bound.reset();
  EXPECT_TRUE(handle.expired()) << "the driver kept a record of a removed device";
}

TEST_F(DriverTest, NotificationsWithWrongPayloadsAreIgnored) {
  installation.connect(recordingDeviceRecord(10, first));
  struct Case {
    const char* name;
    std::any object;
  };
  const std::vector<Case> cases{
      {USBDeviceConnected, std::string("not a dictionary")},
      {USBDeviceConnected, NotificationDictionary{}},
      {USBDeviceConnected, NotificationDictionary{{"device", std::string("not a device")}}},
      {USBDeviceConnected, NotificationDictionary{{"id", recordingDeviceRecord(11, second)}}},
      {USBDeviceDisconnected, std::uint64_t{10}},
      {USBDeviceDisconnected, NotificationDictionary{{"device", std::uint64_t{10}}}},
      {USBDeviceDisconnected, NotificationDictionary{{"id", 10}}},  // int, not unsigned 64-bit
      {USBDeviceDisconnected, NotificationDictionary{{"id", std::uint32_t{10}}}},
  };
  for (const auto& c : cases) {
    installation.post(c.name, c.object);
    EXPECT_EQ(currentID(), 10U) << c.name;
  }
}

TEST_F(DriverTest, ReadSetsUpTheTransferAndZeroFillsAShortReply) {
  installation.connect(recordingDeviceRecord(10, first));
  first->setResponder([](const ControlSetup&, const Bytes&, std::size_t) { return Reply::with({0x11, 0x22}); });
  const auto reply = installation.driver().usb_read(0xC0, 0xFE, 0x06, 3, 9);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, (Bytes{0x11, 0x22, 0, 0, 0, 0, 0, 0, 0}));
  const auto sent = first->transfers().at(0);
  EXPECT_EQ(sent.setup.bmRequestType, 0xC0);
  EXPECT_EQ(sent.setup.bRequest, 0xFE);
  EXPECT_EQ(sent.setup.wValue, 0x06);
  EXPECT_EQ(sent.setup.wIndex, 3);
  EXPECT_EQ(sent.wLength, 9U);

  // The transfer itself tells how many bytes the device really sent.
  Bytes detailed(9, 0);
  const auto outcome = installation.driver().controlIn({0xC0, 0xFE, 0x06, 0}, detailed);
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.transferred, 2U);
}

TEST_F(DriverTest, ReadOfLengthZeroIsAnEmptyValueAndAFailedReadIsNone) {
  installation.connect(recordingDeviceRecord(10, first));
  const auto empty = read(0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  first->failNext(1);
  EXPECT_FALSE(read(9));
}

TEST_F(DriverTest, WriteReturnsTheLengthSentAndZeroForEmptyDataOrFailure) {
  installation.connect(recordingDeviceRecord(10, first));
  EXPECT_EQ(write({1, 2, 3}), 3U);
  EXPECT_EQ(write({}), 0U);  // the transfer is made and succeeds, yet counts 0 bytes
  first->failNext(1);
  EXPECT_EQ(write({4, 5}), 0U);

  const auto transfers = first->transfers();
  ASSERT_EQ(transfers.size(), 3U);
  EXPECT_EQ(transfers[0].setup.bmRequestType, 0x40);
  EXPECT_EQ(transfers[0].setup.bRequest, 0xFD);
  EXPECT_EQ(transfers[0].setup.wValue, 0x1F);
  EXPECT_EQ(transfers[0].setup.wIndex, 7);
  EXPECT_EQ(transfers[0].data, (Bytes{1, 2, 3}));
  EXPECT_EQ(transfers[1].wLength, 0U);
  EXPECT_TRUE(transfers[1].ok);
}

// A run binds the device it found; a later arrival replaces the current device but not the
// run's, and only the bound device's own removal tells the run it is gone.
TEST_F(DriverTest, BoundDeviceStaysTheRunsUntilItGoes) {
  installation.connect(recordingDeviceRecord(10, first));
  const auto bound = installation.driver().findAndBind();
  ASSERT_TRUE(bound);
  installation.connect(recordingDeviceRecord(11, second));
  EXPECT_EQ(currentID(), 11U);
  EXPECT_EQ(bound->device.id, 10U);
  EXPECT_EQ(bound->device.deviceInterface, first);
  EXPECT_TRUE(bound->present->load());

  installation.disconnect(11);
  EXPECT_TRUE(bound->present->load());
  installation.disconnect(10);
  EXPECT_FALSE(bound->present->load());
  EXPECT_FALSE(installation.driver().bindDevice(10));
}

TEST_F(DriverTest, BindingNeedsAnAttachedDevice) {
  EXPECT_FALSE(installation.driver().findAndBind());
  installation.connect(recordingDeviceRecord(10, first));
  installation.connect(recordingDeviceRecord(11, second));
  EXPECT_FALSE(installation.driver().bindDevice(12));
  const auto bound = installation.driver().bindDevice(10);
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->device.id, 10U);
  EXPECT_EQ(bound->device.deviceInterface, first);
}

// Each device answers every read with its own marker in every byte; a transfer must see one
// whole device record, so every reply is all one marker, and every transfer reaches a device.
TEST_F(DriverTest, ReplacementWhileAnotherThreadTransfersSeesWholeRecords) {
  auto answerWith = [](std::uint8_t marker) {
    return
        [marker](const ControlSetup&, const Bytes&, std::size_t length) { return Reply::with(Bytes(length, marker)); };
  };
  first->setResponder(answerWith(0xA1));
  second->setResponder(answerWith(0xB2));
  installation.connect(recordingDeviceRecord(10, first));

  constexpr int kRounds = 2000;
  std::atomic<bool> done{false};
  std::thread monitor([&] {
    for (int i = 0; i < kRounds; ++i) {
      const bool even = i % 2 == 0;
      installation.connect(recordingDeviceRecord(even ? 11 : 10, even ? second : first));
      if (i % 7 == 0) installation.disconnect(even ? 11 : 10);
    }
    done = true;
  });
  std::size_t reads = 0;
  std::size_t answered = 0;
  std::size_t writesAccepted = 0;
  while (!done || reads < 100) {
    ++reads;
    if (const auto reply = read(8)) {
      ++answered;
      ASSERT_EQ(reply->size(), 8U);
      ASSERT_TRUE(std::all_of(reply->begin(), reply->end(), [&](std::uint8_t b) { return b == (*reply)[0]; }));
      ASSERT_TRUE((*reply)[0] == 0xA1 || (*reply)[0] == 0xB2);
    }
    writesAccepted += write({1, 2}) / 2;
  }
  monitor.join();
  EXPECT_EQ(first->transferCount() + second->transferCount(), answered + writesAccepted);
}

}  // namespace
}  // namespace korvane
