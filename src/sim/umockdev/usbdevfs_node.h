// One attachment of an emulated USB device: answers the usbdevfs ioctls that libusb makes
// on /dev/bus/usb/BBB/DDD (submit, reap and discard of control URBs) by handing each control
// transfer to a responder. Runs on umockdev's handler thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include "sim/controller_model.h"
#include "usb/device_handle.h"

// umockdev's own type names, declared here so that its GLib headers stay in the .cpp.
// NOLINTBEGIN(bugprone-reserved-identifier)
typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;
// NOLINTEND(bugprone-reserved-identifier)

namespace korvane::sim {

// Answers one control transfer: fills `data` for IN transfers (the reply's length says how
// many bytes), takes it for OUT transfers. Stall, Timeout (no answer at all) and NoDevice
// are carried out as a real device would show them.
using Responder = std::function<DeviceReply(const ControlSetup& setup, std::span<std::uint8_t> data)>;

class UsbdevfsNode {
 public:
  explicit UsbdevfsNode(Responder responder);
  ~UsbdevfsNode();
  UsbdevfsNode(const UsbdevfsNode&) = delete;
  UsbdevfsNode& operator=(const UsbdevfsNode&) = delete;

  // Serves the device node; call before the device's record is added.
  bool attach(UMockdevTestbed* testbed, const std::string& devnode, std::string& error);
  void detach(UMockdevTestbed* testbed);

  // The device has left the bus: transfers in flight end with -ESHUTDOWN, new ones and
  // reaps fail with ENODEV, so libusb reports LIBUSB_ERROR_NO_DEVICE.
  void disconnect();

  // Time from submission until a transfer may be reaped.
  void setLatency(std::chrono::microseconds latency) { latencyUs_ = latency.count(); }
  std::size_t transferCount() const { return transfers_; }
  // True when every answered transfer has been reaped by the host.
  bool drained() const;

 private:
  struct Urb {
    UMockdevIoctlData* data = nullptr;  // our reference to the client's usbdevfs_urb
    std::chrono::steady_clock::time_point readyAt;
    bool completes = true;  // false: left in flight until discarded or unplugged
  };
  using Clock = std::chrono::steady_clock;

  static int onIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
  static void onClientVanished(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
  bool handle(UMockdevIoctlClient* client);
  void submit(UMockdevIoctlClient* client);
  void reap(UMockdevIoctlClient* client);
  void discard(UMockdevIoctlClient* client);
  void forget(UMockdevIoctlClient* client);
  // Called with mutex_ held. A client's queue holds a reference to the client while it has
  // URBs: a client that dies with URBs in flight is never finalised, so a newcomer can never
  // be given its address (and its stale URBs, whose write-back would break the newcomer's
  // connection). An empty queue is dropped with its reference.
  std::deque<Urb>& queueOf(UMockdevIoctlClient* client);
  void dropIfEmpty(UMockdevIoctlClient* client);

  Responder responder_;
  UMockdevIoctlBase* handler_ = nullptr;
  std::string devnode_;
  std::atomic<std::int64_t> latencyUs_{0};
  std::atomic<std::size_t> transfers_{0};

  mutable std::mutex mutex_;
  std::atomic<int> answering_{0};  // submissions between the responder and the queue
  bool gone_ = false;
  std::map<UMockdevIoctlClient*, std::deque<Urb>> urbs_;
};

}  // namespace korvane::sim
