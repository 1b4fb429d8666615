// The monitor's filter entry and the record of an announced device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "usb/device_handle.h"

namespace korvane {

struct USBMonitorData {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

// The device node the kernel presents for a device: what the one-program-per-dock exclusion
// locks. The virtual docks present their nodes as regular files (in umockdev's testbed, or a
// private folder of the in-process bus); a real node is a character device.
struct DeviceNode {
  std::string path;       // empty when the USB stack does not know it
  bool emulated = false;  // a regular file stands for the node
};

struct USBDevice {
  std::uint64_t id = 0;  // differs between two attachments of the same device
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string name;
  // The opened device; shared by every copy of the record.
  std::shared_ptr<UsbDeviceHandle> deviceInterface;
  std::string location;  // "bus-port.port", for people; empty when unknown
  std::string serial{};  // the device's serial number; empty when it has none
  DeviceNode node{};
};

// bmRequestType from its three fields (direction 1 = device to host, type 2 = vendor,
// recipient 0 = device).
constexpr std::uint8_t USBmakebmRequestType(int direction, int type, int recipient) {
  return static_cast<std::uint8_t>(((direction & 1) << 7) | ((type & 3) << 5) | (recipient & 0x1F));
}

}  // namespace korvane
