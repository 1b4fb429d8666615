#include "usb/system_driver.h"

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

}  // namespace korvane
