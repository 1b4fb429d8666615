#include "sim/umockdev/emulated_bus.h"

#include <umockdev.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "log/console.h"
#include "sim/umockdev/sysfs_record.h"

namespace korvane::sim {
namespace {

constexpr std::uint8_t kFirstDockAddress = 2;
constexpr std::uint8_t kLastAddress = 127;

// umockdev reports, as critical, a client whose connection it drops while its last answer was on
// the way: a program that ends (or is killed) in the middle of a transfer, as the programs under
// test do after a reboot or a signal. Nothing is wrong with the emulation then; the line would only
// land on the terminal of the program under test. Everything else goes to GLib's usual handler.
void quietOnVanishedClients(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
  if (message != nullptr && std::string_view(message).find("IoctlClient with open stream") != std::string_view::npos) {
    return;
  }
  g_log_default_handler(domain, level, message, data);
}

}  // namespace

bool EmulatedBus::preloaded() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::string_view(preload).find("libumockdev-preload") != std::string_view::npos;
}

EmulatedBus::EmulatedBus() {
  if (!preloaded()) {
    throw std::runtime_error(
        "the emulated USB bus needs umockdev's preload library: run under umockdev-wrapper or with "
        "LD_PRELOAD=libumockdev-preload.so.0");
  }
  g_log_set_handler(nullptr, G_LOG_LEVEL_CRITICAL, quietOnVanishedClients, nullptr);
  testbed_ = umockdev_testbed_new();
  // The root hub makes /sys/bus/usb/devices exist before libusb starts, as on a real system.
  GError* failure = nullptr;
  if (!umockdev_testbed_add_from_string(testbed_, rootHubRecord().c_str(), &failure)) {
    const std::string message = failure != nullptr ? failure->message : "unknown error";
    if (failure != nullptr) g_error_free(failure);
    g_object_unref(testbed_);
    throw std::runtime_error("cannot create the emulated USB bus: " + message);
  }
  scheduler_ = std::thread([this] { runScheduler(); });
}

EmulatedBus::~EmulatedBus() {
  stopEvents();
  {
    std::lock_guard lock(docksMutex_);
    for (const auto& model : models_) model->setBusEvents({});
  }
  {
    std::lock_guard lock(testbedMutex_);
    for (auto& [address, node] : nodeAt_) node->detach(testbed_);
  }
  docks_.clear();
  g_object_unref(testbed_);
}

void EmulatedBus::stopEvents() {
  {
    std::lock_guard lock(scheduleMutex_);
    stopping_ = true;
    timed_.clear();
  }
  scheduleWake_.notify_all();
  if (scheduler_.joinable()) scheduler_.join();  // an event under way finishes first
}

EmulatedDock& EmulatedBus::addDock(Responder responder, EmulatedDockConfig config) {
  EmulatedDock* dock = nullptr;
  {
    std::lock_guard lock(docksMutex_);
    const auto port = static_cast<std::uint8_t>(docks_.size() + 1);
    dock =
        docks_.emplace_back(std::make_unique<EmulatedDock>(*this, port, std::move(responder), std::move(config))).get();
  }
  dock->plug();
  return *dock;
}

EmulatedDock& EmulatedBus::addDock(const std::shared_ptr<ControllerModel>& model) {
  const auto& options = model->options();
  EmulatedDockConfig config{options.vendorId, options.productId, options.name, options.latency};
  // The emulation delays the completion instead of blocking umockdev's thread in the model.
  model->setLatencySleeper([](std::chrono::microseconds) {});
  {
    std::lock_guard lock(docksMutex_);
    models_.push_back(model);
  }
  auto& dock =
      addDock([model](const ControlSetup& setup, std::span<std::uint8_t> data) { return model->transfer(setup, data); },
              config);
  model->setBusEvents(dock.busEvents());
  return dock;
}

std::vector<EmulatedDock*> EmulatedBus::docks() const {
  std::lock_guard lock(docksMutex_);
  std::vector<EmulatedDock*> list;
  for (const auto& dock : docks_) list.push_back(dock.get());
  return list;
}

std::string EmulatedBus::rootDir() const {
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  std::string text = root;
  g_free(root);
  return text;
}

std::uint8_t EmulatedBus::takeDeviceAddress(UsbdevfsNode& node) {
  const auto address = nextAddress_;
  nextAddress_ = nextAddress_ == kLastAddress ? kFirstDockAddress : static_cast<std::uint8_t>(nextAddress_ + 1);
  const auto previous = nodeAt_.find(address);
  if (previous != nodeAt_.end()) previous->second->detach(testbed_);
  nodeAt_[address] = &node;
  return address;
}

void EmulatedBus::schedule(std::chrono::milliseconds delay, std::function<void()> action) {
  {
    std::lock_guard lock(scheduleMutex_);
    if (stopping_) return;
    timed_.push_back({std::chrono::steady_clock::now() + delay, scheduled_++, std::move(action)});
  }
  scheduleWake_.notify_all();
}

// Runs bus events in time order, each outside the lock.
void EmulatedBus::runScheduler() {
  std::unique_lock lock(scheduleMutex_);
  while (!stopping_) {
    if (timed_.empty()) {
      scheduleWake_.wait(lock);
      continue;
    }
    const auto next = std::min_element(timed_.begin(), timed_.end(), [](const Timed& a, const Timed& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next->due > std::chrono::steady_clock::now()) {
      // A copy: an event scheduled while this waits may move the list's elements.
      const auto due = next->due;
      scheduleWake_.wait_until(lock, due);
      continue;
    }
    auto action = std::move(next->action);
    timed_.erase(next);
    lock.unlock();
    try {
      action();
    } catch (const std::exception& failure) {
      systemLog(std::string("virtual dock: ") + failure.what());
    }
    lock.lock();
  }
}

}  // namespace korvane::sim
