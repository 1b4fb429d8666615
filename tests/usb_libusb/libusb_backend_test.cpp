// The libusb backend against register-file docks on umockdev's emulated bus: arrivals
// (already attached and later), removals, the attachment ID, and control transfers with
// their failures (stall, short reply, time-out, unplug during a transfer).
#include "usb/libusb_backend.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "usb_libusb/emulated_bus_fixture.h"

namespace korvane {
namespace {

using testing::EmulatedBusTest;
using testing::kBusWait;
using testing::waitUntil;
using namespace std::chrono_literals;

// Vendor control requests understood by the register-file dock: writes go out with kWriteType and
// kWriteRequest, reads come back with kReadType and kReadRequest.
constexpr std::uint8_t kWriteType = 0x40;
constexpr std::uint8_t kWriteRequest = 0xFD;
constexpr std::uint8_t kReadType = 0xC0;
constexpr std::uint8_t kReadRequest = 0xFE;

class LibusbBackendTest : public EmulatedBusTest {
 protected:
  // Kept by the fixture so tests can preload registers, inject failures and inspect the setup
  // packets the dock received.
  std::shared_ptr<sim::RegisterFile> device = std::make_shared<sim::RegisterFile>();
};

// No run loop is started here, so seen can only be filled if watch calls the arrival callback for
// already-attached devices before it returns; the device must also open with a handle.
TEST_F(LibusbBackendTest, WatchReportsADeviceAlreadyAttachedBeforeReturning) {
  plugRegisterFile(device);
  LibusbBackend direct;
  std::vector<std::string> seen;
  direct.watch(
      {controllerVendorID, controllerProductID},
      [&](RawUsbDevice& raw) {
        seen.push_back(raw.location() + " " + raw.name().value_or("?"));
        EXPECT_TRUE(raw.open().handle);
      },
      [](std::optional<std::uint64_t>) {});
  // The location is the bus, a dash, then the port path: bus 1, port 1 gives "1-1".
  EXPECT_EQ(seen, (std::vector<std::string>{"1-1 Korvane Dock USB-PD Controller"}));
  direct.stop();
}

TEST_F(LibusbBackendTest, DeviceAttachedAtStartIsAnnouncedWithItsRecord) {
  plugRegisterFile(device);
  startDriver();
  ASSERT_TRUE(waitUntil([this] { return hasDevice(); }, kBusWait));
  const auto info = *driver->deviceInfo();
  EXPECT_EQ(info.vendorId, controllerVendorID);
  EXPECT_EQ(info.productId, controllerProductID);
  EXPECT_EQ(info.name, "Korvane Dock USB-PD Controller");
  EXPECT_EQ(info.location, "1-1");
  // The ID comes from bus 1, port path {1} and device address 2.
  EXPECT_EQ(info.id, usbAttachmentID(1, std::vector<std::uint8_t>{1}, 2));
  EXPECT_TRUE(driver->usb_find());
}

// The dock arrives after the driver started, so this covers hot-plug; once it leaves, usb_find is
// false and a read yields nothing.
TEST_F(LibusbBackendTest, DevicePluggedLaterIsAnnouncedAndItsRemovalClearsUsbFind) {
  startDriver();
  auto& dock = plugRegisterFile(device);
  ASSERT_TRUE(waitUntil([this] { return hasDevice(); }, kBusWait));
  EXPECT_TRUE(driver->usb_find());

  dock.unplug();
  ASSERT_TRUE(waitUntil([this] { return !hasDevice(); }, kBusWait));
  EXPECT_FALSE(driver->usb_find());
  EXPECT_FALSE(driver->usb_read(kReadType, kReadRequest, 0x06, 0, 9));
}

// Two docks on the bus, and only the dockVendorID one passes the filter; the expected location
// comes from dock.port() because that dock may be on port 2.
TEST_F(LibusbBackendTest, DeviceFilteredOutIsNotAnnounced) {
  plugRegisterFile(device, {0x1234, controllerProductID, "Other", 0us});
  auto& dock = plugRegisterFile(device, {dockVendorID, controllerProductID, "Dock", 0us});
  startDriver();
  ASSERT_TRUE(waitUntil([this] { return hasDevice(); }, kBusWait));
  const auto attached = driver->attachedDevices();
  ASSERT_EQ(attached.size(), 1U);
  EXPECT_EQ(attached[0].vendorId, dockVendorID);
  EXPECT_EQ(attached[0].location, "1-" + std::to_string(dock.port()));
}

// Two identical docks must still get distinct IDs; listAttachedControllers returns them in port
// order, 1-1 then 1-2.
TEST_F(LibusbBackendTest, SeveralDocksAreEachAnnouncedAndListed) {
  plugRegisterFile(device);
  plugRegisterFile(std::make_shared<sim::RegisterFile>());
  startDriver();
  ASSERT_TRUE(waitUntil([this] { return driver->attachedDevices().size() == 2; }, kBusWait));
  const auto attached = driver->attachedDevices();
  EXPECT_NE(attached[0].id, attached[1].id);

  const auto listed = listAttachedControllers();
  ASSERT_EQ(listed.size(), 2U);
  EXPECT_EQ(listed[0].location, "1-1");
  EXPECT_EQ(listed[1].location, "1-2");
  EXPECT_EQ(listed[0].name, "Korvane Dock USB-PD Controller");
  EXPECT_EQ(listed[1].vendorId, controllerVendorID);
}

// The dock returns on the same port, so its location is still "1-1", yet its ID must differ and
// only one attachment may be listed.
TEST_F(LibusbBackendTest, ReplugIsANewAttachmentWithANewID) {
  auto& dock = plugRegisterFile(device);
  startDriver();
  ASSERT_TRUE(waitUntil([this] { return hasDevice(); }, kBusWait));
  const auto first = currentID();

  dock.unplug();
  ASSERT_TRUE(waitUntil([this] { return !hasDevice(); }, kBusWait));
  dock.plug();
  ASSERT_TRUE(waitUntil([this] { return hasDevice(); }, kBusWait));
  EXPECT_NE(currentID(), first);
  EXPECT_EQ(driver->deviceInfo()->location, "1-1");
  EXPECT_EQ(driver->attachedDevices().size(), 1U);
}

// Eight bytes written to register 0x1F come back on a nine-byte read as a length byte 8 followed
// by the data; wIndex 0x40 must reach the dock unchanged.
TEST_F(LibusbBackendTest, ControlOutAndInRoundTrip) {
  plugRegisterFile(device);
  startDriver();
  ASSERT_TRUE(waitUntil([this] { return hasDevice(); }, kBusWait));

  EXPECT_EQ(driver->usb_write(kWriteType, kWriteRequest, 0x1F, 0x40, Bytes{1, 2, 3, 4, 5, 6, 7, 8}), 8U);
  EXPECT_EQ(device->get(0x1F), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(device->setups().back().wIndex, 0x40);

  Bytes reply(9, 0);
  const auto outcome = driver->controlIn({kReadType, kReadRequest, 0x1F, 0}, reply);
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.transferred, 9U);
  EXPECT_EQ(reply, (Bytes{8, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// Register 0x06 holds four bytes, so a full reply would be 4, 0x34, 0x12, 0xAA, 0xBB; cutting it
// to two leaves 4, 0x34, transferred counts 2, and the rest of the buffer stays zero.
TEST_F(LibusbBackendTest, ShortReplyIsZeroFilledAndCounted) {
  device->set(0x06, {0x34, 0x12, 0xAA, 0xBB});
  plugRegisterFile(device);
  startDriver();
  ASSERT_TRUE(waitUntil([this] { return hasDevice(); }, kBusWait));

  device->shortenNext(2);
  Bytes reply(9, 0);
  const auto outcome = driver->controlIn({kReadType, kReadRequest, 0x06, 0}, reply);
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.transferred, 2U);
  EXPECT_EQ(reply, (Bytes{4, 0x34, 0, 0, 0, 0, 0, 0, 0}));
  device->shortenNext(2);
  EXPECT_EQ(driver->usb_read(kReadType, kReadRequest, 0x06, 0, 9), (Bytes{4, 0x34, 0, 0, 0, 0, 0, 0, 0}))
      << "usb_read gives the length asked for, zero-filled";
}

// A stalled write reports 0 bytes and a stalled read gives nothing; each injected stall hits one
// transfer only, so the next write of {1} and the read of two bytes (length 1, value 1) succeed.
TEST_F(LibusbBackendTest, StallIsAFailedTransferAndTheDeviceWorksAfterwards) {
  plugRegisterFile(device);
  startDriver();
  ASSERT_TRUE(waitUntil([this] { return hasDevice(); }, kBusWait));

  device->failNext(sim::TransferStatus::Stall);
  EXPECT_EQ(driver->usb_write(kWriteType, kWriteRequest, 0x1F, 0, Bytes{1}), 0U);
  device->failNext(sim::TransferStatus::Stall);
  EXPECT_FALSE(driver->usb_read(kReadType, kReadRequest, 0x1F, 0, 2));
  EXPECT_EQ(driver->usb_write(kWriteType, kWriteRequest, 0x1F, 0, Bytes{1}), 1U);
  EXPECT_EQ(driver->usb_read(kReadType, kReadRequest, 0x1F, 0, 2), (Bytes{1, 1}));
}

// The backend waits 300 ms per transfer; the 3 s bound only checks that the failure does not hang,
// and the follow-up read shows the injected time-out affected one transfer.
TEST_F(LibusbBackendTest, UnansweredTransferFailsAtTheTimeOut) {
  plugRegisterFile(device);
  startDriver(300ms);
  ASSERT_TRUE(waitUntil([this] { return hasDevice(); }, kBusWait));

  device->failNext(sim::TransferStatus::Timeout);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(driver->usb_read(kReadType, kReadRequest, 0x06, 0, 9));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_TRUE(driver->usb_read(kReadType, kReadRequest, 0x06, 0, 9)) << "the device answers again";
}

// With a 20 s time-out, finishing within 10 s shows the unplug ended the transfer; waiting for a
// new setup packet makes sure the unplug happens while it is in flight.
TEST_F(LibusbBackendTest, UnplugDuringATransferFailsItWithoutWaitingForTheTimeOut) {
  auto& dock = plugRegisterFile(device);
  startDriver(20s);
  ASSERT_TRUE(waitUntil([this] { return hasDevice(); }, kBusWait));

  device->failNext(sim::TransferStatus::Timeout);
  const auto before = device->setups().size();
  auto pending =
      std::async(std::launch::async, [this] { return driver->usb_read(kReadType, kReadRequest, 0x06, 0, 9); });
  ASSERT_TRUE(waitUntil([&] { return device->setups().size() > before; }, kBusWait))
      << "the transfer never reached the dock";
  dock.unplug();
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready) << "the transfer hung after the unplug";
  EXPECT_FALSE(pending.get());
  ASSERT_TRUE(waitUntil([this] { return !hasDevice(); }, kBusWait));
}

// Each opened controller has its own libusb context: the unplugged one fails its transfer in
// flight at once, and the other goes on answering.
TEST_F(LibusbBackendTest, UnplugFailsTheTransferInFlightOnThatDockOnly) {
  auto& leaving = plugRegisterFile(device);
  auto other = std::make_shared<sim::RegisterFile>();
  plugRegisterFile(other);
  // A backend of its own with a 20 s time-out, watched directly so the test holds each dock's
  // handle, keyed by location.
  backend = std::make_shared<LibusbBackend>(20s);
  std::map<std::string, std::shared_ptr<UsbDeviceHandle>> handles;
  backend->watch(
      {controllerVendorID, controllerProductID},
      [&](RawUsbDevice& raw) { handles[raw.location()] = raw.open().handle; }, [](std::optional<std::uint64_t>) {});
  // Both handles exist only if watch opened each already-attached dock before returning.
  ASSERT_TRUE(handles["1-1"] && handles["1-2"]);
  // run drives the backend's event handling on its own thread until stop is called.
  std::thread monitor([this] { backend->run(); });

  const ControlSetup versionRead{kReadType, kReadRequest, 0x06, 0};
  device->failNext(sim::TransferStatus::Timeout);
  auto pending = std::async(std::launch::async, [&] {
    std::array<std::uint8_t, 9> reply{};
    return handles["1-1"]->controlTransfer(versionRead, reply).ok;
  });
  ASSERT_TRUE(waitUntil([&] { return !device->setups().empty(); }, kBusWait)) << "the transfer never reached the dock";
  leaving.unplug();
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready) << "the transfer hung after the unplug";
  EXPECT_FALSE(pending.get());
  std::array<std::uint8_t, 9> reply{};
  EXPECT_TRUE(handles["1-2"]->controlTransfer(versionRead, reply).ok);

  // The monitor thread is stopped and joined before the handles are dropped.
  backend->stop();
  monitor.join();
  handles.clear();
}

TEST_F(LibusbBackendTest, LatencyDelaysEveryTransferWithoutFailingIt) {
  auto& dock = plugRegisterFile(device);
  startDriver();
  ASSERT_TRUE(waitUntil([this] { return hasDevice(); }, kBusWait));
  // Latency is set after arrival, so only the read below is delayed.
  dock.setLatency(50ms);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(driver->usb_read(kReadType, kReadRequest, 0x06, 0, 9));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

// Changing the bus, any port in the path, the path length or the address each gives a different
// ID; usbLocation joins the ports with dots, so bus 3 with ports {1, 4} reads "3-1.4".
TEST(UsbAttachmentID, DiffersInBusPortsAndAddress) {
  const std::vector<std::uint8_t> ports{1, 4};
  const auto id = usbAttachmentID(1, ports, 5);
  EXPECT_NE(id, 0U);
  EXPECT_NE(id, usbAttachmentID(2, ports, 5));
  EXPECT_NE(id, usbAttachmentID(1, ports, 6));
  EXPECT_NE(id, usbAttachmentID(1, std::vector<std::uint8_t>{1, 3}, 5));
  EXPECT_NE(id, usbAttachmentID(1, std::vector<std::uint8_t>{1}, 5));
  EXPECT_EQ(usbLocation(3, ports), "3-1.4");
}

}  // namespace
}  // namespace korvane
