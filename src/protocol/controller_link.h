// How the protocol reaches one controller. The default link is the system's own way: before
// each transfer it reads global_driver afresh and uses the driver's current device. A run
// binds a link to the controller it found, so that every transfer of the run (and its
// reboot) goes to that controller only and fails once it has left the bus, whatever else is
// attached meanwhile. Links are small values: copy them freely, pass them down the calls.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "protocol/run_control.h"
#include "usb/device_handle.h"
#include "usb/driver.h"

namespace korvane {

class ControllerLink {
 public:
  // The default link: global_driver's current device at the moment of each transfer.
  ControllerLink() = default;
  // Bound to one attached controller.
  explicit ControllerLink(BoundDevice device);

  // Device to host into `into`; a failed transfer when there is no controller to reach.
  TransferOutcome controlIn(const ControlSetup& setup, std::span<std::uint8_t> into) const;
  // Host to device from `from`, which is sent as it is.
  TransferOutcome controlOut(const ControlSetup& setup, std::span<const std::uint8_t> from) const;

  // False once a bound controller has left the bus, or (default link) while there is no
  // driver or no current device.
  bool reachable() const;

  bool bound() const { return handle_ != nullptr; }
  // The bound controller's record; an empty one for the default link.
  const USBDevice& device() const { return device_; }

  // A label that starts every protocol log and console line of this link, so that runs on
  // several controllers at once can be told apart. Empty (the lines as they are) by default.
  void setLogLabel(std::string label) { logLabel_ = std::move(label); }
  const std::string& logLabel() const { return logLabel_; }

  // The run this link's transfers belong to: its stop request and failure record. None (a
  // version read, the reboot, single tasks): nothing stops or records.
  void setRunControl(RunControl* control) { run_ = control; }
  RunControl* runControl() const { return run_; }
  // `line` with the label in front ("[1-2.3] line"), or `line` itself when there is none.
  std::string labelled(std::string_view line) const;

 private:
  USBDevice device_;
  std::shared_ptr<UsbDeviceHandle> handle_;
  std::shared_ptr<const std::atomic<bool>> present_;
  std::string logLabel_;
  RunControl* run_ = nullptr;
};

}  // namespace korvane
