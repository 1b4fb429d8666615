// The USB backend over libusb-1.0: hotplug (with enumeration of devices already attached)
// on the monitor thread's event loop, opened devices with bounded vendor control transfers,
// and a listing of every attached matching controller.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "usb/usb_backend.h"

struct libusb_context;
struct libusb_device;

namespace korvane {

// A control transfer that takes longer than this fails: a hung device never hangs the program.
inline constexpr std::chrono::milliseconds kControlTransferTimeout{5000};

// One libusb context, exited when the last of its users goes (so no handle is ever closed
// after libusb_exit). The backend's context carries hotplug and listing; each opened
// controller has a context of its own, so that the thread making a transfer reaps it.
class LibusbContext;

// 64-bit ID of one attachment: bus number, port path and device address. A device that
// re-enumerates gets a new address and so a new ID.
std::uint64_t usbAttachmentID(std::uint8_t bus, std::span<const std::uint8_t> ports, std::uint8_t address);

// "bus-port.port" (for example "1-2.3"); just the bus number for a device without ports.
std::string usbLocation(std::uint8_t bus, std::span<const std::uint8_t> ports);

// One attached controller, as the command line lists it (the device is not opened).
struct AttachedController {
  std::uint64_t id = 0;
  std::string location;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string name;      // empty when it cannot be read without opening the device
  std::string serial{};  // empty when the device has none or it cannot be read unopened
};

class LibusbBackend : public UsbBackend {
 public:
  explicit LibusbBackend(std::chrono::milliseconds transferTimeout = kControlTransferTimeout);
  ~LibusbBackend() override;
  LibusbBackend(const LibusbBackend&) = delete;
  LibusbBackend& operator=(const LibusbBackend&) = delete;

  void watch(const USBMonitorData& filter, Added added, Removed removed) override;
  void run() override;
  void stop() override;

  // Every attached device that matches one of the filters, in bus order.
  std::vector<AttachedController> listDevices(const std::vector<USBMonitorData>& filters) const;

  struct Watch;

 private:
  struct Event {
    Watch* watch = nullptr;
    bool arrived = false;
    libusb_device* device = nullptr;  // referenced while queued
    std::uint64_t id = 0;
  };

  static int hotplugCallback(libusb_context* ctx, libusb_device* device, int event, void* userData);
  void queueEvent(Event event);
  void deliverEvents(Watch* only = nullptr);
  void deliver(const Event& event);
  void pollOnce(Watch& watch);
  void dropQueuedEvents();

  std::shared_ptr<LibusbContext> context_;
  const std::chrono::milliseconds transferTimeout_;
  const bool hotplug_;

  std::mutex watchMutex_;  // guards watches_ and stopping_ against stop()
  std::list<Watch> watches_;
  bool stopping_ = false;

  std::mutex queueMutex_;
  std::deque<Event> queue_;

  std::mutex idleMutex_;  // run() without a context just waits for stop()
  std::condition_variable idle_;
};

// Every attached controller matching 0x0451/0xACE1 or the dock maker's vendor ID with that
// product ID, listed on a libusb context of its own.
std::vector<AttachedController> listAttachedControllers();

// The libusb this program runs with, as "1.0.26".
std::string libusbVersionText();

}  // namespace korvane
