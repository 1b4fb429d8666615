// The process's driver on the real USB stack.
#pragma once

#include <memory>
#include <vector>

#include "usb/driver.h"
#include "usb/libusb_backend.h"

namespace korvane {

// Creates the libusb backend and the Driver for 0x0451/0xACE1 and stores it in global_driver
// unless a driver is already there; returns the driver global_driver holds. The driver and
// its libusb context live until the process ends.
std::shared_ptr<Driver> makeSystemDriver();

// The controllers on the bus that `driver` has not opened (typically for lack of permission):
// a controller this program holds open is never among them.
std::vector<AttachedController> controllersNotOpenedBy(const Driver& driver);

}  // namespace korvane
