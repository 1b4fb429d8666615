/*
 * Keeps track of the dock's controllers from USBDeviceConnected and USBDeviceDisconnected
 * notifications sent by a USBDeviceMonitor on its own thread, and performs control transfers on
 * the newest connected one. The handlers and every reader share mutex_, which guards the current
 * device, the list of attachments and the first-scan flag. Each attachment carries a shared
 * presence flag that a run holding a BoundDevice can read. A disconnection or shutdown clears that
 * flag. Transfers copy the handle out under the lock and run without it.
 */
#include "usb/driver.h"

#include <algorithm>
#include <utility>

#include "log/console.h"
#include "usb/ids.h"

namespace korvane {

// A reference to a heap object that is never deleted, so no static destructor runs for it at exit.
std::atomic<std::shared_ptr<Driver>>& global_driver = *new std::atomic<std::shared_ptr<Driver>>();

namespace {

// The pointer form of std::any_cast gives null when the notification's object is not a
// NotificationDictionary.
const NotificationDictionary* dictionaryOf(const Notification& notification) {
  return std::any_cast<NotificationDictionary>(&notification.object);
}

// Null when there is no dictionary, the key is absent, or the stored value is not exactly a T.
template <typename T>
const T* valueFor(const Notification& notification, const char* key) {
  const auto* dictionary = dictionaryOf(notification);
  if (dictionary == nullptr) return nullptr;
  const auto found = dictionary->find(key);
  if (found == dictionary->end()) return nullptr;
  return std::any_cast<T>(&found->second);
}

}  // namespace

Driver::Driver(std::uint16_t vendorID, std::uint16_t productID, std::shared_ptr<UsbBackend> backend,
               NotificationCenter& center)
    : vendorID_(vendorID), productID_(productID), center_(center) {
  // Two filters are watched: the controller's own IDs, and the same product ID under dockVendorID.
  deviceMonitor_ = std::make_unique<USBDeviceMonitor>(
      std::vector<USBMonitorData>{{vendorID, productID}, {dockVendorID, productID}}, std::move(backend), center);
  // The observers and the first-scan callback are in place before the thread starts, so the first
  // scan's announcements are not missed.
  observers_.push_back(center_.addObserver(USBDeviceConnected, [this](const Notification& n) { usbConnected(n); }));
  observers_.push_back(
      center_.addObserver(USBDeviceDisconnected, [this](const Notification& n) { usbDisconnected(n); }));
  deviceMonitor_->setFirstScanDone([this] {
    std::lock_guard lock(mutex_);
    firstScanDone_ = true;
    scanned_.notify_all();
  });
  // The thread gets the raw monitor pointer; shutdown joins the thread before deviceMonitor_ can
  // be destroyed.
  deviceMonitorDaemon_ = std::thread([monitor = deviceMonitor_.get()] { monitor->start(); });
}

Driver::~Driver() { shutdown(); }

void Driver::shutdown() {
  // Observers go first so no handler runs during the join; a second call finds nothing left to do.
  for (auto token : observers_) center_.removeObserver(token);
  observers_.clear();
  if (deviceMonitorDaemon_.joinable()) {
    deviceMonitor_->stop();
    deviceMonitorDaemon_.join();
  }
  std::lock_guard lock(mutex_);
  deviceInfo_.reset();
  // Clearing the flags tells every bound run that its controller is gone.
  for (auto& a : attached_) a.present->store(false);
  attached_.clear();
}

std::optional<USBDevice> Driver::deviceInfo() const {
  std::lock_guard lock(mutex_);
  return deviceInfo_;
}

std::vector<USBDevice> Driver::attachedDevices() const {
  std::lock_guard lock(mutex_);
  std::vector<USBDevice> devices;
  devices.reserve(attached_.size());
  for (const auto& a : attached_) devices.push_back(a.device);
  return devices;
}

void Driver::usbConnected(const Notification& notification) {
  const auto* device = valueFor<USBDevice>(notification, "device");
  if (device == nullptr) return;
  std::lock_guard lock(mutex_);
  // The most recent connection becomes the current device, whatever was current before.
  deviceInfo_ = *device;
  auto present = std::make_shared<std::atomic<bool>>(true);
  // Example: ID 7 announced twice keeps its first flag, so a run bound after the first
  // announcement still sees the later removal; its entry moves to the end of attached_.
  for (const auto& a : attached_) {
    if (a.device.id == device->id) present = a.present;  // announced again: same attachment
  }
  std::erase_if(attached_, [&](const Attached& a) { return a.device.id == device->id; });
  attached_.push_back({*device, std::move(present)});
}

void Driver::usbDisconnected(const Notification& notification) {
  const auto* id = valueFor<std::uint64_t>(notification, "id");
  if (id == nullptr) return;
  // Declared before the lock_guard, so it is destroyed after the mutex is released.
  std::vector<USBDevice> released;  // closed after the lock when they are the last records
  std::lock_guard lock(mutex_);
  // After this the current device stays empty until the next connection, even when other devices
  // remain in attached_.
  if (deviceInfo_ && deviceInfo_->id == *id) {
    released.push_back(std::move(*deviceInfo_));
    deviceInfo_.reset();
  }
  for (auto& a : attached_) {
    if (a.device.id != *id) continue;
    a.present->store(false);  // a run bound to it fails its next transfer
    released.push_back(std::move(a.device));
  }
  std::erase_if(attached_, [&](const Attached& a) { return a.device.id == *id; });
}

bool Driver::waitForFirstScan(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate also covers a scan that finished before the call, and spurious wakeups; false
  // means the timeout came first.
  return scanned_.wait_for(lock, timeout, [this] { return firstScanDone_; });
}

bool Driver::usb_find() { return findAndBind().has_value(); }

std::optional<BoundDevice> Driver::findAndBind(std::optional<std::uint64_t> chosen) {
  consoleLine("Checking for TI SOC on USB via IOKit driver");
  std::optional<BoundDevice> bound;
  if (chosen) {
    // bindDevice takes mutex_ itself, so it is called outside the lock; an unknown ID gives
    // nothing and prints no "Found" line.
    bound = bindDevice(*chosen);
    if (!bound) return std::nullopt;
  } else {
    std::lock_guard lock(mutex_);
    if (!deviceInfo_) return std::nullopt;
    bound = BoundDevice{*deviceInfo_, std::make_shared<std::atomic<bool>>(true)};
    // The flag comes from the device's attachment, so a later disconnection reaches this run.
    for (const auto& a : attached_) {
      if (a.device.id == deviceInfo_->id) bound->present = a.present;
    }
  }
  consoleLine("Found TI SOC on IOKit");
  return bound;
}

std::optional<BoundDevice> Driver::bindDevice(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  for (const auto& a : attached_) {
    if (a.device.id == id) return BoundDevice{a.device, a.present};
  }
  return std::nullopt;
}

std::shared_ptr<UsbDeviceHandle> Driver::currentHandle() const {
  std::lock_guard lock(mutex_);
  // The handle is copied under the lock; the transfer then runs unlocked, and the copy keeps the
  // device open even if a disconnection drops the records meanwhile.
  return deviceInfo_ ? deviceInfo_->deviceInterface : nullptr;
}

TransferOutcome Driver::controlIn(const ControlSetup& setup, std::span<std::uint8_t> into) {
  const auto handle = currentHandle();
  // A default TransferOutcome: not ok, failure other.
  if (!handle) return {};
  return handle->controlIn(setup, into);
}

TransferOutcome Driver::controlOut(const ControlSetup& setup, std::span<const std::uint8_t> from) {
  const auto handle = currentHandle();
  if (!handle) return {};
  return handle->controlOut(setup, from);
}

std::optional<Bytes> Driver::usb_read(std::uint8_t requestType, std::uint8_t request, std::uint16_t addr,
                                      std::uint16_t index, std::uint16_t length) {
  const auto handle = currentHandle();
  if (!handle) return std::nullopt;
  Bytes bytes(length, 0);
  // The transferred count is not checked: with length 64 and 10 bytes sent, 64 bytes come back,
  // the last 54 of them zero.
  if (!handle->controlIn({requestType, request, addr, index}, bytes).ok) return std::nullopt;
  return bytes;
}

std::uint32_t Driver::usb_write(std::uint32_t requestType, std::uint32_t request, std::uint32_t addr,
                                std::uint32_t index, const Bytes& data) {
  const auto handle = currentHandle();
  if (!handle) return 0;
  // The caller's bytes are never handed to the stack.
  const Bytes buffer = data;  // NOLINT(performance-unnecessary-copy-initialization)
  // The casts keep only the low bits: a requestType of 0x1C1 is sent as 0xC1.
  const ControlSetup setup{static_cast<std::uint8_t>(requestType), static_cast<std::uint8_t>(request),
                           static_cast<std::uint16_t>(addr), static_cast<std::uint16_t>(index)};
  // Success reports data.size(), not the count the device took.
  return handle->controlOut(setup, buffer).ok ? static_cast<std::uint32_t>(data.size()) : 0;
}

}  // namespace korvane
