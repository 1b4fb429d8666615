// The process's driver on the real USB stack.
#pragma once

#include <memory>

#include "usb/driver.h"

namespace korvane {

// Creates the libusb backend and the Driver for 0x0451/0xACE1 and stores it in global_driver
// unless a driver is already there; returns the driver global_driver holds. The driver and
// its libusb context live until the process ends.
std::shared_ptr<Driver> makeSystemDriver();

}  // namespace korvane
