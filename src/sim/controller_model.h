// The virtual dock's controller: a model of the USB-PD controller's register map, 4CC tasks,
// flash and reboot, answering one control transfer at a time. It knows nothing of how the
// transfers reach it: the in-process backend and the emulated USB device both call
// transfer(), and both carry out the bus events the model asks for (leave, come back).
// docs/virtual-dock.md describes every behaviour.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/dock_options.h"
#include "usb/bytes.h"
#include "usb/device_handle.h"

namespace korvane::sim {

enum class TransferStatus { Ok, Stall, Timeout, NoDevice };

const char* statusName(TransferStatus status);

struct DeviceReply {
  TransferStatus status = TransferStatus::Ok;
  std::size_t length = 0;  // bytes taken (OUT) or written into the buffer (IN)
};

// One transfer as the device saw it, for tests and for people.
struct TransferRecord {
  ControlSetup setup;
  Bytes data;  // OUT: the bytes sent; IN: the bytes answered
  TransferStatus status = TransferStatus::Ok;
  std::uint16_t wLength = 0;  // the length the host asked for (IN) or sent (OUT)
};

// What the model asks of the bus it sits on. Both are called outside the model's lock, on
// the thread of the transfer that caused them.
struct BusEvents {
  std::function<void()> leave;                              // the device drops off the bus now
  std::function<void(std::chrono::milliseconds)> comeBack;  // ...and re-enumerates after this delay
};

class ControllerModel {
 public:
  explicit ControllerModel(DockOptions options = {});
  ~ControllerModel();
  ControllerModel(const ControllerModel&) = delete;
  ControllerModel& operator=(const ControllerModel&) = delete;

  // Thread-safe. Fills `buffer` for IN transfers.
  DeviceReply transfer(const ControlSetup& setup, std::span<std::uint8_t> buffer);

  void setBusEvents(BusEvents events);
  // Replaces the real sleep that carries DockOptions::latency (tests record it instead).
  void setLatencySleeper(std::function<void(std::chrono::microseconds)> sleeper);

  // Observation.
  std::vector<TransferRecord> transfers() const;
  std::size_t transferCount() const;
  Bytes flash() const;             // the running image's firmware bytes as received
  std::uint16_t version() const;   // the running version
  bool signatureAccepted() const;  // the last completed SFWs verification
  std::size_t rebootCount() const;
  unsigned taskCalls(Task task) const;  // commands of this task started so far
  bool onBus() const;                   // false while rebooting and after an injected unplug
  const DockOptions& options() const { return options_; }

 private:
  struct State;
  struct PendingEvents;
  DeviceReply handle(const ControlSetup& setup, std::span<std::uint8_t> buffer, PendingEvents& events);
  DeviceReply write(const ControlSetup& setup, std::span<const std::uint8_t> data);
  DeviceReply read(const ControlSetup& setup, std::span<std::uint8_t> buffer, PendingEvents& events);
  void startCommand(const Bytes& text);
  void finishCommandIfDue(bool isPoll);
  void reboot(PendingEvents& events);

  const DockOptions options_;
  mutable std::mutex mutex_;
  std::unique_ptr<State> state_;
};

}  // namespace korvane::sim
