// The sysfs and udev records umockdev needs to show a USB device: the root hub of the
// emulated bus and one dock at a port of it.
#pragma once

#include <cstdint>
#include <string>

namespace korvane::sim {

inline constexpr std::uint8_t kEmulatedBusNumber = 1;

struct DockRecord {
  std::uint8_t port = 1;           // port of the root hub: sysfs name "1-<port>"
  std::uint8_t deviceAddress = 2;  // device number, /dev/bus/usb/001/<address>
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string product;  // the sysfs "product" attribute
  std::string serial;   // the sysfs "serial" attribute; none when empty
};

std::string rootHubRecord();
std::string dockRecord(const DockRecord& dock);

// "/sys/devices/usb1/1-<port>" and "/dev/bus/usb/001/<address>".
std::string dockSysfsPath(std::uint8_t port);
std::string deviceNodePath(std::uint8_t deviceAddress);

}  // namespace korvane::sim
