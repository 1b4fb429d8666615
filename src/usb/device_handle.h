// An opened USB device on which vendor control transfers can be made. Copies of a
// USBDevice share one handle; the device is closed when the last copy goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane {

struct ControlSetup {
  std::uint8_t bmRequestType = 0;
  std::uint8_t bRequest = 0;
  std::uint16_t wValue = 0;
  std::uint16_t wIndex = 0;
};

// Why a transfer failed: the device left the bus, it did not answer within the transfer's
// time bound, or anything else (a stall, a refused request, a stack error).
enum class TransferFailure { none, gone, timedOut, other };

struct TransferOutcome {
  bool ok = false;
  std::size_t transferred = 0;                       // bytes the device actually sent or took
  TransferFailure failure = TransferFailure::other;  // none when ok
};

class UsbDeviceHandle {
 public:
  virtual ~UsbDeviceHandle() = default;
  // One control transfer on the default pipe; wLength is buffer.size(). The direction bit of
  // bmRequestType says whether the buffer is sent or filled. Bounded in time: a device that
  // does not answer gives a failed transfer.
  virtual TransferOutcome controlTransfer(const ControlSetup& setup, std::span<std::uint8_t> buffer) = 0;

  // Device to host: the reply fills `into` (wLength is its size).
  TransferOutcome controlIn(const ControlSetup& setup, std::span<std::uint8_t> into) {
    return controlTransfer(setup, into);
  }
  // Host to device: sends `from` as it is. A host-to-device transfer only reads its buffer,
  // so the caller's bytes go to the wire without a copy.
  TransferOutcome controlOut(const ControlSetup& setup, std::span<const std::uint8_t> from) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the OUT direction never writes it
    return controlTransfer(setup, {const_cast<std::uint8_t*>(from.data()), from.size()});
  }
};

}  // namespace korvane
