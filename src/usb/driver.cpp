#include "usb/driver.h"

#include <algorithm>
#include <utility>

#include "log/console.h"
#include "usb/ids.h"

namespace korvane {

std::atomic<std::shared_ptr<Driver>>& global_driver = *new std::atomic<std::shared_ptr<Driver>>();

namespace {

const NotificationDictionary* dictionaryOf(const Notification& notification) {
  return std::any_cast<NotificationDictionary>(&notification.object);
}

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
  deviceMonitor_ = std::make_unique<USBDeviceMonitor>(
      std::vector<USBMonitorData>{{vendorID, productID}, {dockVendorID, productID}}, std::move(backend), center);
  observers_.push_back(center_.addObserver(USBDeviceConnected, [this](const Notification& n) { usbConnected(n); }));
  observers_.push_back(
      center_.addObserver(USBDeviceDisconnected, [this](const Notification& n) { usbDisconnected(n); }));
  deviceMonitor_->setFirstScanDone([this] {
    std::lock_guard lock(mutex_);
    firstScanDone_ = true;
    scanned_.notify_all();
  });
  deviceMonitorDaemon_ = std::thread([monitor = deviceMonitor_.get()] { monitor->start(); });
}

Driver::~Driver() { shutdown(); }

void Driver::shutdown() {
  for (auto token : observers_) center_.removeObserver(token);
  observers_.clear();
  if (deviceMonitorDaemon_.joinable()) {
    deviceMonitor_->stop();
    deviceMonitorDaemon_.join();
  }
  std::lock_guard lock(mutex_);
  deviceInfo_.reset();
  attached_.clear();
  pinned_.reset();
}

std::optional<USBDevice> Driver::deviceInfo() const {
  std::lock_guard lock(mutex_);
  return deviceInfo_;
}

std::vector<USBDevice> Driver::attachedDevices() const {
  std::lock_guard lock(mutex_);
  return attached_;
}

void Driver::usbConnected(const Notification& notification) {
  const auto* device = valueFor<USBDevice>(notification, "device");
  if (device == nullptr) return;
  std::lock_guard lock(mutex_);
  deviceInfo_ = *device;
  std::erase_if(attached_, [&](const USBDevice& d) { return d.id == device->id; });
  attached_.push_back(*device);
}

void Driver::usbDisconnected(const Notification& notification) {
  const auto* id = valueFor<std::uint64_t>(notification, "id");
  if (id == nullptr) return;
  std::vector<USBDevice> released;  // closed after the lock when they are the last records
  std::lock_guard lock(mutex_);
  if (deviceInfo_ && deviceInfo_->id == *id) {
    released.push_back(std::move(*deviceInfo_));
    deviceInfo_.reset();
  }
  for (auto& d : attached_) {
    if (d.id == *id) released.push_back(std::move(d));
  }
  std::erase_if(attached_, [&](const USBDevice& d) { return d.id == *id; });
  if (pinned_ && pinned_->id == *id) {
    pinnedGone_ = true;
    released.push_back(std::exchange(*pinned_, USBDevice{*id, 0, 0, {}, nullptr, {}}));
  }
}

bool Driver::waitForFirstScan(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return scanned_.wait_for(lock, timeout, [this] { return firstScanDone_; });
}

bool Driver::usb_find() {
  consoleLine("Checking for TI SOC on USB via IOKit driver");
  if (!deviceInfo()) return false;
  consoleLine("Found TI SOC on IOKit");
  return true;
}

std::optional<USBDevice> Driver::transferDevice() const {
  std::lock_guard lock(mutex_);
  if (pinned_) {
    if (pinnedGone_) return std::nullopt;
    return pinned_;
  }
  return deviceInfo_;
}

TransferFailure Driver::missingDeviceFailure() const {
  std::lock_guard lock(mutex_);
  return pinned_ && pinnedGone_ ? TransferFailure::gone : TransferFailure::other;
}

Driver::ReadAttempt Driver::usb_read_attempt(std::uint8_t requestType, std::uint8_t request, std::uint16_t addr,
                                             std::uint16_t index, std::uint16_t length) {
  const auto device = transferDevice();
  if (!device || !device->deviceInterface) return {std::nullopt, missingDeviceFailure()};
  ReadReply reply{Bytes(length, 0), 0};
  const auto outcome = device->deviceInterface->controlTransfer({requestType, request, addr, index}, reply.bytes);
  if (!outcome.ok) return {std::nullopt, outcome.failure == TransferFailure::none ? TransferFailure::other : outcome.failure};
  reply.received = std::min<std::size_t>(outcome.transferred, length);
  return {std::move(reply), TransferFailure::none};
}

std::optional<ReadReply> Driver::usb_read_reply(std::uint8_t requestType, std::uint8_t request, std::uint16_t addr,
                                                std::uint16_t index, std::uint16_t length) {
  return usb_read_attempt(requestType, request, addr, index, length).reply;
}

std::optional<Bytes> Driver::usb_read(std::uint8_t requestType, std::uint8_t request, std::uint16_t addr,
                                      std::uint16_t index, std::uint16_t length) {
  auto reply = usb_read_reply(requestType, request, addr, index, length);
  if (!reply) return std::nullopt;
  return std::move(reply->bytes);
}

std::uint32_t Driver::usb_write(std::uint32_t requestType, std::uint32_t request, std::uint32_t addr,
                                std::uint32_t index, const Bytes& data) {
  const auto failure = usb_write_attempt(static_cast<std::uint8_t>(requestType), static_cast<std::uint8_t>(request),
                                         static_cast<std::uint16_t>(addr), static_cast<std::uint16_t>(index), data);
  return failure == TransferFailure::none ? static_cast<std::uint32_t>(data.size()) : 0;
}

TransferFailure Driver::usb_write_attempt(std::uint8_t requestType, std::uint8_t request, std::uint16_t addr,
                                          std::uint16_t index, const Bytes& data) {
  Bytes buffer = data;
  const auto device = transferDevice();
  if (!device || !device->deviceInterface) return missingDeviceFailure();
  const auto outcome = device->deviceInterface->controlTransfer({requestType, request, addr, index}, buffer);
  if (outcome.ok) return TransferFailure::none;
  return outcome.failure == TransferFailure::none ? TransferFailure::other : outcome.failure;
}

bool Driver::pinCurrentDevice() {
  std::lock_guard lock(mutex_);
  if (!deviceInfo_) return false;
  pinned_ = deviceInfo_;
  pinnedGone_ = false;
  return true;
}

bool Driver::pinDevice(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(attached_.begin(), attached_.end(), [id](const USBDevice& d) { return d.id == id; });
  if (found == attached_.end()) return false;
  pinned_ = *found;
  pinnedGone_ = false;
  return true;
}

void Driver::unpin() {
  std::lock_guard lock(mutex_);
  pinned_.reset();
  pinnedGone_ = false;
}

std::optional<std::uint64_t> Driver::pinnedDeviceID() const {
  std::lock_guard lock(mutex_);
  if (!pinned_) return std::nullopt;
  return pinned_->id;
}

}  // namespace korvane
