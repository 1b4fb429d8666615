// A tiny USB device for tests and benchmarks of the transport: a file of registers written
// with 0x40/0xFD (wValue = register, the bytes replace its contents) and read with 0xC0/0xFE
// (a leading byte holding the register's length, then its bytes). Faults can be set for
// the next transfer. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/controller_model.h"
#include "usb/bytes.h"
#include "usb/device_handle.h"

namespace korvane::sim {

class RegisterFile {
 public:
  DeviceReply transfer(const ControlSetup& setup, std::span<std::uint8_t> data);

  void set(std::uint16_t address, Bytes bytes);
  Bytes get(std::uint16_t address) const;

  // The next transfer ends with `status` (Stall, Timeout or NoDevice) and has no effect.
  void failNext(TransferStatus status);
  // The next IN transfer answers at most `length` bytes.
  void shortenNext(std::size_t length);

  std::vector<ControlSetup> setups() const;  // every transfer seen, in order

 private:
  mutable std::mutex mutex_;
  std::map<std::uint16_t, Bytes> registers_;
  std::optional<TransferStatus> failure_;
  std::optional<std::size_t> shortLength_;
  std::vector<ControlSetup> setups_;
};

}  // namespace korvane::sim
