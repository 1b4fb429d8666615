#include "usb/system_driver.h"

#include <algorithm>

#include "usb/ids.h"
#include "usb/libusb_backend.h"

namespace korvane {

std::shared_ptr<Driver> makeSystemDriver() {
  if (auto existing = global_driver.load()) return existing;
  auto driver = std::make_shared<Driver>(controllerVendorID, controllerProductID, std::make_shared<LibusbBackend>());
  std::shared_ptr<Driver> expected;
  if (global_driver.compare_exchange_strong(expected, driver)) return driver;
  return expected;  // another thread was first; ours shuts down as it goes
}

std::vector<AttachedController> controllersNotOpenedBy(const Driver& driver) {
  const auto opened = driver.attachedDevices();
  auto listed = listAttachedControllers();
  std::erase_if(listed, [&](const AttachedController& c) {
    return std::any_of(opened.begin(), opened.end(), [&](const USBDevice& d) { return d.id == c.id; });
  });
  return listed;
}

}  // namespace korvane
