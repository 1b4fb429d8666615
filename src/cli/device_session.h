// The controllers as a command sees them: the process's driver on the real USB stack
// (started once the command needs a dock), the controllers it has opened, and waiting for
// one to arrive, for example when the controller comes back after its reboot.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/controller_steps.h"
#include "usb/driver.h"
#include "usb/libusb_backend.h"

namespace korvane::cli {

class DeviceSession {
 public:
  // Starts the system driver and waits (bounded) until the controllers already attached
  // have been announced.
  static DeviceSession start();

  // Controllers opened and ready for transfers, in order of their bus location.
  std::vector<USBDevice> controllers() const;

  // Controllers on the bus that could not be opened (typically for lack of permission).
  std::vector<AttachedController> unopenedControllers() const;

  // Reads the version register of one controller while holding the dock (four hexadecimal
  // digits, or nothing); a dock another program holds is not read and its holder is named.
  HeldVersionRead readVersion(const USBDevice& device) const;

  // Waits until an opened controller satisfies `wanted`, at most `timeout`.
  std::optional<USBDevice> waitFor(const std::function<bool(const USBDevice&)>& wanted,
                                   std::chrono::milliseconds timeout) const;

  const std::shared_ptr<Driver>& driver() const { return driver_; }

 private:
  explicit DeviceSession(std::shared_ptr<Driver> driver) : driver_(std::move(driver)) {}
  std::shared_ptr<Driver> driver_;
};

// The text that tells a user what to do when controllers are attached but could not be
// opened; empty when there are none.
std::string unopenedHelp(const std::vector<AttachedController>& unopened);

}  // namespace korvane::cli
