#include "usb/system_driver.h"

#include "log/console.h"
#include "log/exclusive_file.h"
#include "usb/transfer_trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "usb/ids.h"
#include "usb/libusb_backend.h"

namespace korvane {

namespace {

// libusb, on the trace when one is asked for (a trace that cannot be written is said once
// and the run goes on without it).
std::shared_ptr<UsbBackend> systemBackend() {
  std::shared_ptr<UsbBackend> backend = std::make_shared<LibusbBackend>();
  const auto request = traceRequested();
  if (!request) return backend;
  std::string error;
  auto trace = TransferTrace::open(*request, controllerVendorID, controllerProductID, error);
  if (!trace) {
    std::fprintf(stderr, "%s: %s\n", programName().c_str(), error.c_str());
    systemLog("Transfer trace: " + error);
    return backend;
  }
  return tracedBackend(std::move(backend), std::move(trace));
}

}  // namespace

std::shared_ptr<Driver> makeSystemDriver() {
  if (auto existing = global_driver.load()) return existing;
  auto driver = std::make_shared<Driver>(controllerVendorID, controllerProductID, systemBackend());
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
