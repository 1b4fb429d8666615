/*
 * Puts a virtual dock on the emulated bus and takes it off again. Each plug makes a fresh
 * UsbdevfsNode that serves the responder, takes a device number from the bus, attaches the node at
 * that number's device path, and only then adds the dock's sysfs record. An unplug fails the
 * current node's transfers and removes the record. The dock's mutex guards plugged_, address_ and
 * the node list, and it is taken before the bus's testbed lock on both paths. Bus events a model
 * asks for run later on the bus's scheduler thread.
 */
#include "sim/umockdev/emulated_dock.h"

#include <umockdev.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <utility>

#include "sim/umockdev/emulated_bus.h"
#include "sim/umockdev/sysfs_record.h"

namespace korvane::sim {

EmulatedDock::EmulatedDock(EmulatedBus& bus, std::uint8_t port, Responder responder, EmulatedDockConfig config)
    : bus_(bus), port_(port), responder_(std::move(responder)), config_(std::move(config)) {}

// A repeated plug, such as a scheduled comeback for a dock that is already back, keeps the current
// attachment and its device number.
void EmulatedDock::plug() {
  std::lock_guard lock(mutex_);
  if (!plugged_) plugLocked();
}

void EmulatedDock::unplug() {
  std::lock_guard lock(mutex_);
  if (plugged_) unplugLocked();
}

std::string EmulatedDock::serial() const {
  if (!config_.serial.empty()) return config_.serial;
  char text[16];
  // Example: port 3 with no configured serial gives "KVSIM0003"; 16 bytes hold "KVSIM", up to
  // three digits of a uint8 and the terminator.
  std::snprintf(text, sizeof text, "KVSIM%04u", unsigned{port_});
  return text;
}

void EmulatedDock::plugLocked() {
  // Old nodes are kept, never replaced, so transferCount sums every attachment and nodes_.back()
  // is always the current one.
  auto& node = *nodes_.emplace_back(std::make_unique<UsbdevfsNode>(responder_));
  node.setLatency(config_.latency);
  const auto testbedLock = bus_.lockTestbed();
  // Numbers run from 2 to 127 and then wrap to 2; an older node that held the same number is
  // detached here under the testbed lock.
  const auto address = bus_.takeDeviceAddress(node);
  std::string error;
  // The node must answer before the "add" uevent makes libusb open it.
  if (!node.attach(bus_.testbed(), deviceNodePath(address), error)) {
    throw std::runtime_error("cannot emulate " + deviceNodePath(address) + ": " + error);
  }
  // The port stays fixed across plugs, so every attachment has the same sysfs path; only the
  // device number changes.
  const auto record = dockRecord({port_, address, config_.vendorId, config_.productId, config_.product, serial()});
  GError* failure = nullptr;
  if (!umockdev_testbed_add_from_string(bus_.testbed(), record.c_str(), &failure)) {
    const std::string message = failure != nullptr ? failure->message : "unknown error";
    if (failure != nullptr) g_error_free(failure);
    throw std::runtime_error("cannot add the virtual dock: " + message);
  }
  // These are set only after both steps succeed, so a throw leaves the dock unplugged.
  address_ = address;
  plugged_ = true;
}

void EmulatedDock::unplugLocked() {
  // A real unplug makes the kernel fail the device's transfers; the emulation does it here.
  nodes_.back()->disconnect();
  const auto testbedLock = bus_.lockTestbed();
  const auto path = dockSysfsPath(port_);
  umockdev_testbed_uevent(bus_.testbed(), path.c_str(), "remove");
  umockdev_testbed_remove_device(bus_.testbed(), path.c_str());
  plugged_ = false;
}

void EmulatedDock::unplugOnceAnswered() {
  // The device leaves after its last answer has reached the host (the DSRT poll that reads
  // finished), as a real controller does; a remove before the reap would fail that poll.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  // Polls every 1 ms and gives up after 200 ms. It stops early if the dock is already off the bus
  // or the current node has no finished answer waiting to be reaped. After the limit it unplugs
  // anyway.
  while (std::chrono::steady_clock::now() < limit) {
    {
      std::lock_guard lock(mutex_);
      if (!plugged_ || nodes_.back()->drained()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  unplug();
}

BusEvents EmulatedDock::busEvents() {
  // Both actions capture this, so the dock must outlive the scheduler. The bus's destructor stops
  // events before it drops its docks. A leave is scheduled with no delay, and a comeback calls
  // plug after the model's delay.
  return {[this] { bus_.schedule(std::chrono::milliseconds(0), [this] { unplugOnceAnswered(); }); },
          [this](std::chrono::milliseconds delay) { bus_.schedule(delay, [this] { plug(); }); }};
}

bool EmulatedDock::plugged() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

std::uint8_t EmulatedDock::deviceAddress() const {
  std::lock_guard lock(mutex_);
  return address_;
}

std::size_t EmulatedDock::attachments() const {
  std::lock_guard lock(mutex_);
  return nodes_.size();
}

std::size_t EmulatedDock::transferCount() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& node : nodes_) count += node->transferCount();
  return count;
}

void EmulatedDock::setLatency(std::chrono::microseconds latency) {
  std::lock_guard lock(mutex_);
  // Kept in config_ as well, so the next attachment's node starts with the same latency in
  // plugLocked.
  config_.latency = latency;
  for (const auto& node : nodes_) node->setLatency(latency);
}

}  // namespace korvane::sim
