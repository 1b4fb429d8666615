/*
 * Turns backend reports into notifications. start arms one watch per filter; because watch reports
 * attached devices before it returns, firstScanDone_ runs after that first scan. start then blocks
 * in the backend's run loop until stop. Each arrival is opened and posted as a USBDeviceConnected
 * record that carries the handle. Each removal is posted as USBDeviceDisconnected with its ID.
 */
#include "usb/usb_device_monitor.h"

#include <string>
#include <utility>

#include "log/console.h"

namespace korvane {

std::string permissionHelpText() {
  return "Permission denied: this account may not open the dock's controller. Install the udev rule "
         "(/usr/lib/udev/rules.d/70-korvane-vad.rules, shipped with the package), reload it with "
         "'sudo udevadm control --reload-rules && sudo udevadm trigger', then unplug and re-plug the dock.";
}

USBDeviceMonitor::USBDeviceMonitor(std::vector<USBMonitorData> vp, std::shared_ptr<UsbBackend> backend,
                                   NotificationCenter& center)
    : vp_(std::move(vp)), backend_(std::move(backend)), center_(center) {}

void USBDeviceMonitor::start() {
  for (const auto& filter : vp_) {
    backend_->watch(
        filter, [this](RawUsbDevice& device) { rawDeviceAdded(device); },
        [this](std::optional<std::uint64_t> id) { rawDeviceRemoved(id); });
  }
  // Called on the starting thread once every filter's already attached devices have been reported,
  // before any later hotplug event.
  if (firstScanDone_) firstScanDone_();
  backend_->run();
}

void USBDeviceMonitor::stop() { backend_->stop(); }

void USBDeviceMonitor::rawDeviceAdded(RawUsbDevice& device) {
  auto id = device.registryEntryID();
  // A device without an ID is still opened and posted, with ID 0.
  if (!id) consoleLine("Error getting device id");
  auto name = device.name();
  if (!name) consoleLine("Error getting device name");

  OpenResult opened = device.open();
  // A device that cannot be opened is logged and never posted, so it never reaches observers.
  if (!opened.handle) {
    // What to do about a refused permission is said once, by the program, where its user
    // sees it (the window's alert, the command line's standard error).
    consoleLine("Could not open device (error: " + std::to_string(opened.error) + ")");
    return;
  }
  const auto vendor = device.vendorId();
  const auto product = device.productId();
  // A device lacking either ID is dropped after opening. Its handle is released when `opened` goes
  // out of scope.
  if (!vendor || !product) return;

  USBDevice record{id.value_or(0),           *vendor,           *product,        name.value_or(""),
                   std::move(opened.handle), device.location(), device.serial(), device.node()};
  center_.post(USBDeviceConnected, NotificationDictionary{{"device", std::move(record)}});
}

void USBDeviceMonitor::rawDeviceRemoved(std::optional<std::uint64_t> id) {
  if (!id) consoleLine("Error getting device id");
  // A removal without an ID is still posted, with ID 0.
  center_.post(USBDeviceDisconnected, NotificationDictionary{{"id", id.value_or(0)}});
}

}  // namespace korvane
