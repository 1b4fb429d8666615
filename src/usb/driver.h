// The system's one handle on the dock's controller: learns of its arrival and removal from
// the monitor's notifications, keeps the current device, and performs vendor control
// transfers on it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "usb/bytes.h"
#include "usb/notification_center.h"
#include "usb/usb_device_monitor.h"

namespace korvane {

// One attached controller taken for the length of a run: its record (which keeps the device
// open) and a flag the driver clears when that controller leaves the bus.
struct BoundDevice {
  USBDevice device;
  std::shared_ptr<const std::atomic<bool>> present;
};

class Driver {
 public:
  // Subscribes to the monitor's notifications, then starts the monitor on a thread of its
  // own, watching (vendorID, productID) and (dockVendorID, productID).
  Driver(std::uint16_t vendorID, std::uint16_t productID, std::shared_ptr<UsbBackend> backend,
         NotificationCenter& center = NotificationCenter::defaultCenter());
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  std::uint16_t vendorID() const { return vendorID_; }
  std::uint16_t productID() const { return productID_; }
  std::optional<USBDevice> deviceInfo() const;
  // Every device announced and not yet removed, in order of arrival.
  std::vector<USBDevice> attachedDevices() const;

  void usbConnected(const Notification& notification);
  void usbDisconnected(const Notification& notification);

  bool usb_find();
  // The length asked for, zero-filled past what the device sent; nothing when the transfer
  // failed or there is no device.
  std::optional<Bytes> usb_read(std::uint8_t requestType, std::uint8_t request, std::uint16_t addr, std::uint16_t index,
                                std::uint16_t length);
  // The bytes written, or 0 when the transfer failed or there is no device.
  std::uint32_t usb_write(std::uint32_t requestType, std::uint32_t request, std::uint32_t addr, std::uint32_t index,
                          const Bytes& data);

  // usb_find and taking the controller it found in one step: prints usb_find's lines and
  // gives the current device (or, when `chosen` is given, that attached device), or nothing
  // when there is none.
  std::optional<BoundDevice> findAndBind(std::optional<std::uint64_t> chosen = std::nullopt);
  // The attached device with this ID, or nothing.
  std::optional<BoundDevice> bindDevice(std::uint64_t id) const;

  // One control transfer on the current device, taken at the start of the transfer; a failed
  // transfer when there is none. IN fills `into`; OUT sends `from` without copying it.
  TransferOutcome controlIn(const ControlSetup& setup, std::span<std::uint8_t> into);
  TransferOutcome controlOut(const ControlSetup& setup, std::span<const std::uint8_t> from);

  // Waits until the monitor has announced the devices attached at start (bounded).
  bool waitForFirstScan(std::chrono::milliseconds timeout);

  // Stops the monitor thread and drops the observers (tests; the application never does).
  void shutdown();

 private:
  struct Attached {
    USBDevice device;
    std::shared_ptr<std::atomic<bool>> present;
  };

  std::shared_ptr<UsbDeviceHandle> currentHandle() const;

  const std::uint16_t vendorID_;
  const std::uint16_t productID_;
  NotificationCenter& center_;
  mutable std::mutex mutex_;
  std::optional<USBDevice> deviceInfo_;
  std::vector<Attached> attached_;
  std::condition_variable scanned_;
  bool firstScanDone_ = false;
  std::vector<NotificationCenter::Token> observers_;
  std::unique_ptr<USBDeviceMonitor> deviceMonitor_;
  std::thread deviceMonitorDaemon_;
};

// The process-wide driver; read afresh before each transfer. Never destroyed.
extern std::atomic<std::shared_ptr<Driver>>& global_driver;

}  // namespace korvane
