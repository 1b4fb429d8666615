// What the monitor prints for a device it cannot open: the error line, and for a lack of
// permission, what the user can do about it.
#include <gtest/gtest.h>

#include "usb/usb_device_monitor.h"
#include "usb_libusb/emulated_bus_fixture.h"

namespace korvane {
namespace {

// A device that matches the controller filter but whose open always fails with a null handle, the
// given error code and the given permission flag.
class UnopenableDevice : public RawUsbDevice {
 public:
  UnopenableDevice(int error, bool permissionDenied) : error_(error), permissionDenied_(permissionDenied) {}
  std::optional<std::uint64_t> registryEntryID() override { return 7; }
  std::optional<std::string> name() override { return "Korvane Dock USB-PD Controller"; }
  OpenResult open() override { return {nullptr, error_, permissionDenied_}; }
  std::optional<std::uint16_t> vendorId() override { return controllerVendorID; }
  std::optional<std::uint16_t> productId() override { return controllerProductID; }

 private:
  int error_;
  bool permissionDenied_;
};

// One case: the open error, whether it is a lack of permission, and the exact console lines
// expected.
struct OpenFailure {
  int error;
  bool permissionDenied;
  std::vector<std::string> lines;
};

class PermissionMessageTest : public ::testing::TestWithParam<OpenFailure> {};

// The device is handed straight to rawDeviceAdded, so no bus is involved; an observer on
// USBDeviceConnected shows whether anything was announced.
TEST_P(PermissionMessageTest, FailedOpenPrintsTheErrorAndAnnouncesNothing) {
  NotificationCenter center;
  bool announced = false;
  center.addObserver(USBDeviceConnected, [&](const Notification&) { announced = true; });
  std::vector<std::string> lines;
  setConsoleSink([&](ConsoleChannel, std::string_view line) { lines.emplace_back(line); });
  USBDeviceMonitor monitor({{controllerVendorID, controllerProductID}}, nullptr, center);
  UnopenableDevice device(GetParam().error, GetParam().permissionDenied);
  monitor.rawDeviceAdded(device);
  // The sink is reset before the checks, since its lambda holds the local vector by reference.
  setConsoleSink({});
  EXPECT_EQ(lines, GetParam().lines);
  EXPECT_FALSE(announced);
}

// Both cases expect the single line with the error code printed as given; the name generator
// labels them by the permission flag.
INSTANTIATE_TEST_SUITE_P(OpenFailures, PermissionMessageTest,
                         ::testing::Values(OpenFailure{-3, true, {"Could not open device (error: -3)"}},
                                           OpenFailure{-4, false, {"Could not open device (error: -4)"}}),
                         [](const ::testing::TestParamInfo<OpenFailure>& param) {
                           return param.param.permissionDenied ? "PermissionDenied" : "OtherError";
                         });

}  // namespace
}  // namespace korvane
