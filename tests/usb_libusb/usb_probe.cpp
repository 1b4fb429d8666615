// A manual check tool: the system driver on libusb, the controllers it sees and their
// version register. Exit status 0 when a controller answered, 3 when none was found.
//   korvane-vad-sim run --version 0x1234 -- usb_probe
#include <chrono>
#include <cstdio>
#include <thread>

#include "usb/libusb_backend.h"
#include "usb/system_driver.h"

int main() {
  using namespace std::chrono_literals;
  const auto driver = korvane::makeSystemDriver();
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (!driver->deviceInfo() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  for (const auto& controller : korvane::listAttachedControllers()) {
    std::printf("attached: %s %04x:%04x %s\n", controller.location.c_str(), controller.vendorId, controller.productId,
                controller.name.c_str());
  }
  if (!driver->usb_find()) return 3;
  const auto version = driver->usb_read(0xC0, 0xFE, 0x06, 0, 9);
  if (!version) {
    std::printf("version read failed\n");
    return 1;
  }
  std::printf("version 0x%02x%02x\n", (*version)[1], (*version)[0]);
  return 0;
}
