// The narrow interface between the device monitor and a USB stack: arrival of a device
// (a record to open), removal by ID, and control transfers on the opened device. libusb is
// one implementation; the in-process virtual dock and the test recorder are others.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "usb/usb_types.h"

namespace korvane {

struct OpenResult {
  std::shared_ptr<UsbDeviceHandle> handle;  // empty when opening failed
  int error = 0;                            // the stack's error code when it failed
  bool permissionDenied = false;            // the user may not open the device node
};

// A matching device that has just arrived, before it is opened.
class RawUsbDevice {
 public:
  virtual ~RawUsbDevice() = default;
  virtual std::optional<std::uint64_t> registryEntryID() = 0;
  virtual std::optional<std::string> name() = 0;
  virtual OpenResult open() = 0;
  virtual std::optional<std::uint16_t> vendorId() = 0;
  virtual std::optional<std::uint16_t> productId() = 0;
  // "bus-port.port" for people; empty when the stack does not know it.
  virtual std::string location() { return {}; }
  // The serial number string; empty when the device has none or it cannot be read.
  virtual std::string serial() { return {}; }
  // The device's node (see DeviceNode); empty when the stack does not know it.
  virtual DeviceNode node() { return {}; }
  // The 18-byte device descriptor as the stack holds it (read without a transfer); empty when
  // the stack does not give it.
  virtual std::vector<std::uint8_t> deviceDescriptor() { return {}; }
};

class UsbBackend {
 public:
  using Added = std::function<void(RawUsbDevice&)>;
  using Removed = std::function<void(std::optional<std::uint64_t> id)>;

  virtual ~UsbBackend() = default;
  // Arms arrival and removal reports for one filter entry. Devices already attached are
  // reported through `added` on the calling thread before watch returns.
  virtual void watch(const USBMonitorData& filter, Added added, Removed removed) = 0;
  // The monitor thread's run loop: later arrivals and removals are reported on this thread.
  // Returns after stop().
  virtual void run() = 0;
  virtual void stop() = 0;
};

// What to tell a user whose account may not open the controller.
std::string permissionHelpText();

}  // namespace korvane
