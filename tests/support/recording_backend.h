// Test stand-ins for the USB stack: a device that records every control transfer and
// answers from a callback, a backend that announces such devices, and helpers that install
// a Driver as global_driver, record the protocol's sleeps and capture console lines.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "log/console.h"
#include "protocol/timing.h"
#include "usb/driver.h"
#include "usb/usb_backend.h"

namespace korvane::testing {

inline constexpr std::uint8_t kIn = 0x80;

// One transfer as the device saw it.
struct RecordedTransfer {
  ControlSetup setup;
  std::size_t wLength = 0;
  Bytes data;  // OUT: the bytes sent; IN: the bytes answered
  bool ok = true;

  bool isIn() const { return (setup.bmRequestType & kIn) != 0; }
};

// How the device answers one transfer. For IN transfers `bytes` is what it sends (shorter
// than wLength for a short reply; longer is cut); no bytes means a full reply of zeros.
struct Reply {
  bool ok = true;
  std::optional<Bytes> bytes;

  static Reply failure() { return Reply{false, std::nullopt}; }
  static Reply with(Bytes b) { return Reply{true, std::move(b)}; }
};

class RecordingDevice : public UsbDeviceHandle {
 public:
  // Gets the setup, the bytes sent (OUT) and wLength; returns the answer.
  using Responder = std::function<Reply(const ControlSetup&, const Bytes& sent, std::size_t wLength)>;

  TransferOutcome controlTransfer(const ControlSetup& setup, std::span<std::uint8_t> buffer) override {
    const bool in = (setup.bmRequestType & kIn) != 0;
    const Bytes sent = in ? Bytes{} : Bytes(buffer.begin(), buffer.end());
    Responder responder;
    bool forcedFailure = false;
    std::size_t index = 0;
    {
      std::lock_guard lock(mutex_);
      responder = responder_;
      index = transfers_.size();
      if (failNext_ > 0) {
        --failNext_;
        forcedFailure = true;
      }
      if (failAt_.erase(index) > 0) forcedFailure = true;
      transfers_.push_back({setup, buffer.size(), sent, false});  // completed below
    }
    Reply reply = forcedFailure ? Reply::failure() : (responder ? responder(setup, sent, buffer.size()) : Reply{});
    std::size_t transferred = buffer.size();
    Bytes answered;
    if (reply.ok && in) {
      const Bytes bytes = reply.bytes.value_or(Bytes(buffer.size(), 0));
      transferred = std::min(bytes.size(), buffer.size());
      std::copy_n(bytes.begin(), transferred, buffer.begin());
      answered.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(transferred));
    }
    {
      std::lock_guard lock(mutex_);
      if (index < transfers_.size()) {  // not cleared meanwhile
        transfers_[index].ok = reply.ok;
        if (in) transfers_[index].data = answered;
      }
    }
    return TransferOutcome{reply.ok, reply.ok ? transferred : 0};
  }

  void setResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }
  // The next n transfers fail.
  void failNext(std::size_t n) {
    std::lock_guard lock(mutex_);
    failNext_ = n;
  }
  // The transfer with this 0-based number (counting every transfer so far) fails.
  void failTransfer(std::size_t index) {
    std::lock_guard lock(mutex_);
    failAt_.insert(index);
  }
  std::vector<RecordedTransfer> transfers() const {
    std::lock_guard lock(mutex_);
    return transfers_;
  }
  std::size_t transferCount() const {
    std::lock_guard lock(mutex_);
    return transfers_.size();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    transfers_.clear();
    failAt_.clear();
    failNext_ = 0;
  }

 private:
  mutable std::mutex mutex_;
  Responder responder_;
  std::vector<RecordedTransfer> transfers_;
  std::size_t failNext_ = 0;
  std::set<std::size_t> failAt_;
};

// A record of an attached device on the recording device.
inline USBDevice recordingDeviceRecord(std::uint64_t id, std::shared_ptr<UsbDeviceHandle> handle,
                                       std::uint16_t vendor = 0x0451, std::uint16_t product = 0xACE1) {
  return USBDevice{id, vendor, product, "TI USB-PD controller (recording)", std::move(handle), {}};
}

// A backend with no devices of its own: arrivals and removals are posted by the tests. Its run
// loop just waits for stop().
class IdleBackend : public UsbBackend {
 public:
  void watch(const USBMonitorData&, Added, Removed) override {}
  void run() override {
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [&] { return stop_; });
  }
  void stop() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
};

// Makes a Driver on its own notification centre the process's global_driver for the life of
// the object; connect() and disconnect() post the monitor's notifications to it.
class DriverInstallation {
 public:
  explicit DriverInstallation(bool install = true)
      : driver_(std::make_shared<Driver>(0x0451, 0xACE1, std::make_shared<IdleBackend>(), center_)),
        previous_(global_driver.load()) {
    if (install) global_driver.store(driver_);
  }
  ~DriverInstallation() {
    global_driver.store(previous_);
    driver_->shutdown();
  }
  DriverInstallation(const DriverInstallation&) = delete;
  DriverInstallation& operator=(const DriverInstallation&) = delete;

  void connect(const USBDevice& device) {
    center_.post(USBDeviceConnected, NotificationDictionary{{"device", device}});
  }
  void disconnect(std::uint64_t id) { center_.post(USBDeviceDisconnected, NotificationDictionary{{"id", id}}); }
  void post(const std::string& name, std::any object) { center_.post(name, std::move(object)); }

  Driver& driver() { return *driver_; }
  NotificationCenter& center() { return center_; }

 private:
  NotificationCenter center_;
  std::shared_ptr<Driver> driver_;
  std::shared_ptr<Driver> previous_;
};

// A driver installed as global_driver with one recording device attached.
class RecordingController {
 public:
  RecordingController() : device_(std::make_shared<RecordingDevice>()) {
    installation_.connect(recordingDeviceRecord(1, device_));
  }
  RecordingDevice& device() { return *device_; }
  std::shared_ptr<RecordingDevice> devicePointer() { return device_; }
  DriverInstallation& installation() { return installation_; }

 private:
  DriverInstallation installation_;
  std::shared_ptr<RecordingDevice> device_;
};

// Records every pause the protocol asks for instead of sleeping.
class SleepRecorder {
 public:
  SleepRecorder() {
    setSleeperForTesting([this](double seconds) {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(seconds);
    });
  }
  ~SleepRecorder() { setSleeperForTesting({}); }
  SleepRecorder(const SleepRecorder&) = delete;
  SleepRecorder& operator=(const SleepRecorder&) = delete;

  std::vector<double> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<double> sleeps_;
};

// Collects the console lines (not the system log) printed while it lives.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    setConsoleSink([this](ConsoleChannel channel, std::string_view line) {
      if (channel == ConsoleChannel::Console) lines_.emplace_back(line);  // the sink is called under a lock
    });
  }
  ~ConsoleCapture() { setConsoleSink({}); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // Only read once the code under test has returned.
  const std::vector<std::string>& lines() const { return lines_; }
  void clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

}  // namespace korvane::testing
