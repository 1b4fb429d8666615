// The virtual dock's controller: a model of the USB-PD controller's register map, 4CC tasks,
// flash and reboot, answering one control transfer at a time. It knows nothing of how the
// transfers reach it: the in-process backend and the emulated USB device both call
// transfer(), and both carry out the bus events the model asks for (leave, come back).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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

struct DeviceReply {
  TransferStatus status = TransferStatus::Ok;
  std::size_t length = 0;  // bytes taken (OUT) or written into the buffer (IN)
};

// One transfer as the device saw it, for tests and for people.
struct TransferRecord {
  ControlSetup setup;
  Bytes data;  // OUT: the bytes sent; IN: the bytes answered
  TransferStatus status = TransferStatus::Ok;
};

// What the model asks of the bus it sits on.
struct BusEvents {
  std::function<void()> leave;                              // the device drops off the bus now
  std::function<void(std::chrono::milliseconds)> comeBack;  // ...and re-enumerates after this delay
};

class ControllerModel {
 public:
  explicit ControllerModel(DockOptions options = {});

  // Thread-safe. Fills `buffer` for IN transfers.
  DeviceReply transfer(const ControlSetup& setup, std::span<std::uint8_t> buffer);

  void setBusEvents(BusEvents events);

  // Observation.
  std::vector<TransferRecord> transfers() const;
  Bytes flash() const;                 // the running image's firmware bytes as received
  std::uint16_t version() const;       // the running version
  bool signatureAccepted() const;      // the last completed SFWs verification
  std::size_t rebootCount() const;
  const DockOptions& options() const { return options_; }

 private:
  DockOptions options_;
  mutable std::mutex mutex_;
  // Implementation state lives in the .cpp files (register file, task state, faults).
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace korvane::sim
