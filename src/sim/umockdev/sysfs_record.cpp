/*
 * Builds the text records that umockdev_testbed_add_from_string reads. P gives the sysfs path, N
 * the device node, E the udev properties, A the sysfs attributes and H the binary attributes in
 * hex. The root hub is fixed as device 1 on bus 1. A dock record takes its port, device number,
 * IDs, product and optional serial from a DockRecord. Its paths agree with dockSysfsPath and
 * deviceNodePath, which the dock uses to send uevents and to attach its ioctl handler.
 */
#include "sim/umockdev/sysfs_record.h"

#include <cstdio>

namespace korvane::sim {
namespace {

std::string threeDigits(unsigned value) {
  char text[8];
  // Example: 5 gives "005", the form of the device number in bus/usb/001 paths.
  std::snprintf(text, sizeof text, "%03u", value);
  return text;
}

std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

std::string plainHex(unsigned value) {
  char text[8];
  // No padding: 0x0451 gives "451", as in the PRODUCT property; hex4 pads the same value to "0451"
  // for idVendor.
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// A 16-bit field of a descriptor, in the little-endian byte order USB uses.
std::string littleEndianHex(std::uint16_t value) {
  char text[8];
  // Low byte first: 0x1234 gives "3412".
  std::snprintf(text, sizeof text, "%02x%02x", value & 0xFFu, value >> 8);
  return text;
}

// Device descriptor (USB 2.0, vendor class, 64-byte EP0, bcdDevice 1.00, one configuration),
// configuration descriptor and one vendor-class interface without endpoints: all the
// controller's default pipe needs.
std::string dockDescriptors(std::uint16_t vendorId, std::uint16_t productId) {
  // Only the vendor and product IDs vary; everything else in the descriptors is fixed for every
  // dock.
  return "12010002000000"
         "40" +
         littleEndianHex(vendorId) + littleEndianHex(productId) +
         "0001"
         "000000"
         "01"
         "09021200010100"
         "8032"
         "0904000000ff000000";
}

}  // namespace

std::string rootHubRecord() {
  return "P: /devices/usb1\n"
         "N: bus/usb/001/001\n"
         "E: SUBSYSTEM=usb\n"
         "E: DRIVER=usb\n"
         "E: BUSNUM=001\n"
         "E: DEVNUM=001\n"
         "E: DEVNAME=/dev/bus/usb/001/001\n"
         "E: DEVTYPE=usb_device\n"
         "E: PRODUCT=1d6b/2/602\n"
         "A: bConfigurationValue=1\\n\n"
         "A: busnum=1\\n\n"
         "A: devnum=1\\n\n"
         "A: speed=480\\n\n"
         "A: idVendor=1d6b\\n\n"
         "A: idProduct=0002\\n\n"
         "A: product=EHCI Host Controller\\n\n"
         "H: descriptors=12010002090001406b1d0200020603020101"
         "09021900010100e000"
         "090400000109000000"
         "0705810304000c\n";
}

std::string dockRecord(const DockRecord& dock) {
  const std::string address = threeDigits(dock.deviceAddress);
  // Example: port 2 with device number 5 gives P: /devices/usb1/1-2, N: bus/usb/001/005,
  // DEVNUM=005, and devnum=5 with no padding.
  return "P: /devices/usb1/1-" + std::to_string(dock.port) +
         "\n"
         "N: bus/usb/001/" +
         address +
         "\n"
         "E: SUBSYSTEM=usb\n"
         "E: DRIVER=usb\n"
         "E: BUSNUM=001\n"
         "E: DEVNUM=" +
         address +
         "\n"
         "E: DEVNAME=/dev/bus/usb/001/" +
         address +
         "\n"
         "E: DEVTYPE=usb_device\n"
         "E: PRODUCT=" +
         plainHex(dock.vendorId) + "/" + plainHex(dock.productId) +
         "/100\n"
         "A: bConfigurationValue=1\\n\n"
         "A: busnum=1\\n\n"
         "A: devnum=" +
         std::to_string(dock.deviceAddress) +
         "\\n\n"
         "A: speed=12\\n\n"
         "A: idVendor=" +
         hex4(dock.vendorId) +
         "\\n\n"
         "A: idProduct=" +
         hex4(dock.productId) +
         "\\n\n"
         "A: product=" +
         dock.product + "\\n\n" + (dock.serial.empty() ? std::string() : "A: serial=" + dock.serial + "\\n\n") +
         "H: descriptors=" + dockDescriptors(dock.vendorId, dock.productId) + "\n";
}

// The record's P path with /sys in front, the form the testbed's uevent and remove calls take.
std::string dockSysfsPath(std::uint8_t port) { return "/sys/devices/usb1/1-" + std::to_string(port); }

// Matches the N line and DEVNAME of dockRecord for the same device number.
std::string deviceNodePath(std::uint8_t deviceAddress) { return "/dev/bus/usb/001/" + threeDigits(deviceAddress); }

}  // namespace korvane::sim
