/*
 * Gives ControllerPin ownership of a driver pin: the factories return an unpinned value when there
 * is no driver or the driver refuses the pin, and a held pin is released once, by destruction or
 * move assignment.
 */
#include "update/controller_pin.h"

#include <utility>

namespace korvane {

ControllerPin::ControllerPin(std::shared_ptr<Driver> pinnedDriver) : driver_(std::move(pinnedDriver)) {}

ControllerPin ControllerPin::current(std::shared_ptr<Driver> driver) {
  if (!driver || !driver->pinCurrentDevice()) return ControllerPin(nullptr);
  return ControllerPin(std::move(driver));
}

ControllerPin ControllerPin::device(std::shared_ptr<Driver> driver, std::uint64_t id) {
  if (!driver || !driver->pinDevice(id)) return ControllerPin(nullptr);
  return ControllerPin(std::move(driver));
}

// The moved-from pin holds no driver, so its destructor does not unpin.
ControllerPin::ControllerPin(ControllerPin&& other) noexcept : driver_(std::exchange(other.driver_, nullptr)) {}

ControllerPin& ControllerPin::operator=(ControllerPin&& other) noexcept {
  if (this != &other) {
    release();
    driver_ = std::exchange(other.driver_, nullptr);
  }
  return *this;
}

ControllerPin::~ControllerPin() { release(); }

void ControllerPin::release() {
  if (driver_) driver_->unpin();
  driver_.reset();
}

}  // namespace korvane
