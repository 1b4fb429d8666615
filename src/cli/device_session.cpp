/*
 * Wraps the process's system driver for the commands. start creates the driver and waits, up to
 * three seconds, for the first scan before the other methods query it. controllers sorts the
 * opened devices by location so lists and choices come in a stable order. readVersion binds one
 * controller and reads it while holding the dock. waitFor combines device-arrival notifications
 * with periodic rechecks until a wanted controller appears or time runs out.
 */
#include "cli/device_session.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "update/controller_steps.h"
#include "update/permission_diagnosis.h"
#include "usb/notification_center.h"
#include "usb/system_driver.h"

namespace korvane::cli {
namespace {

// The first scan normally takes milliseconds; a stuck USB stack must not hang a command.
constexpr std::chrono::milliseconds kFirstScanTimeout{3000};
// Re-checks between arrivals, in case an arrival was announced before we listened.
constexpr std::chrono::milliseconds kRecheckInterval{200};

std::optional<USBDevice> firstWanted(const std::vector<USBDevice>& devices,
                                     const std::function<bool(const USBDevice&)>& wanted) {
  // Takes the first match in the list's order, which controllers() gives by location.
  const auto found = std::find_if(devices.begin(), devices.end(), wanted);
  if (found == devices.end()) return std::nullopt;
  return *found;
}

}  // namespace

DeviceSession DeviceSession::start() {
  auto driver = makeSystemDriver();
  // The wait's result is not checked: the session is built either way.
  driver->waitForFirstScan(kFirstScanTimeout);
  return DeviceSession(std::move(driver));
}

std::vector<USBDevice> DeviceSession::controllers() const {
  auto devices = driver_->attachedDevices();
  // A stable sort keeps the driver's order among equal locations, such as several empty ones.
  std::stable_sort(devices.begin(), devices.end(),
                   [](const USBDevice& a, const USBDevice& b) { return a.location < b.location; });
  return devices;
}

std::vector<AttachedController> DeviceSession::unopenedControllers() const { return controllersNotOpenedBy(*driver_); }

HeldVersionRead DeviceSession::readVersion(const USBDevice& device) const {
  const auto link = bindController(*driver_, device.id);
  // A controller that cannot be bound gives an empty result: no version and no holder.
  if (!link) return {};
  return readVersionHoldingDock(*link);
}

std::optional<USBDevice> DeviceSession::waitFor(const std::function<bool(const USBDevice&)>& wanted,
                                                std::chrono::milliseconds timeout) const {
  // Shared with the observer, which may still be running on the monitor thread after
  // it is removed.
  struct Signal {
    std::mutex mutex;
    std::condition_variable arrived;
  };
  // Shared ownership keeps the mutex and condition alive for an observer that runs after waitFor
  // has returned.
  auto signal = std::make_shared<Signal>();
  auto& center = NotificationCenter::defaultCenter();
  const auto token = center.addObserver(USBDeviceConnected, [signal](const Notification&) {
    std::lock_guard lock(signal->mutex);
    signal->arrived.notify_all();
  });
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Checked once before any wait, so a controller already present returns at once.
  std::optional<USBDevice> found = firstWanted(controllers(), wanted);
  while (!found && std::chrono::steady_clock::now() < deadline) {
    std::unique_lock lock(signal->mutex);
    // Wakes on any arrival, after 200 ms, or at the deadline, whichever comes first: with a 1000
    // ms timeout and no arrivals, that is about five rechecks. An arrival announced while
    // controllers() runs unlocked is missed, but costs at most one interval.
    signal->arrived.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kRecheckInterval));
    lock.unlock();
    found = firstWanted(controllers(), wanted);
  }
  // The observer is removed whether or not a controller was found.
  center.removeObserver(token);
  return found;
}

std::string unopenedHelp(const std::vector<AttachedController>& unopened) {
  // No unopened controllers means no advice, so callers can test for an empty string.
  if (unopened.empty()) return {};
  std::vector<std::string> locations;
  locations.reserve(unopened.size());
  for (const auto& c : unopened) locations.push_back(c.location);
  return permissionDiagnosis(locations, currentAccessFacts());
}

}  // namespace korvane::cli
