// Keeps a run on the controller it started on: while a pin lives, the driver sends every
// transfer to that controller only (and fails them once it is gone), whatever else is
// announced meanwhile.
#pragma once

#include <cstdint>
#include <memory>

#include "usb/driver.h"

namespace korvane {

class ControllerPin {
 public:
  // Pins the driver's current device, or the attached device with this ID.
  static ControllerPin current(std::shared_ptr<Driver> driver);
  static ControllerPin device(std::shared_ptr<Driver> driver, std::uint64_t id);

  ControllerPin(ControllerPin&& other) noexcept;
  ControllerPin& operator=(ControllerPin&& other) noexcept;
  ControllerPin(const ControllerPin&) = delete;
  ControllerPin& operator=(const ControllerPin&) = delete;
  ~ControllerPin();  // unpins

  // False when there was no such device to pin.
  bool pinned() const { return driver_ != nullptr; }

 private:
  explicit ControllerPin(std::shared_ptr<Driver> pinnedDriver);
  void release();
  std::shared_ptr<Driver> driver_;  // set only while pinned
};

}  // namespace korvane
