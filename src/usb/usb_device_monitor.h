// Watches for USB devices matching a filter list and announces each arrival
// ("USBDeviceConnected", { "device": USBDevice }) and removal ("USBDeviceDisconnected",
// { "id": std::uint64_t }) on a notification centre.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "usb/notification_center.h"
#include "usb/usb_backend.h"

namespace korvane {

class USBDeviceMonitor {
 public:
  USBDeviceMonitor(std::vector<USBMonitorData> vp, std::shared_ptr<UsbBackend> backend,
                   NotificationCenter& center = NotificationCenter::defaultCenter());

  // The whole body of the monitor thread: arms every filter entry in order, announcing
  // devices already attached, then runs the backend's loop until stop().
  void start();
  void stop();

  // Called on the monitor thread once every filter entry is armed and the devices already
  // attached have been announced.
  void setFirstScanDone(std::function<void()> done) { firstScanDone_ = std::move(done); }

  // Opens one arrived device and announces it; failures skip it with the console messages.
  void rawDeviceAdded(RawUsbDevice& device);
  void rawDeviceRemoved(std::optional<std::uint64_t> id);

  const std::vector<USBMonitorData>& vp() const { return vp_; }

 private:
  std::vector<USBMonitorData> vp_;
  std::shared_ptr<UsbBackend> backend_;
  NotificationCenter& center_;
  std::function<void()> firstScanDone_;
};

}  // namespace korvane
