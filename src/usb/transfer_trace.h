// The transfer trace: every control transfer of the process, and every arrival and removal of
// a controller, as one JSON line each, so that a run on a real dock can be replayed by the
// virtual dock (korvane-vad-sim run --replay). The format is docs/trace.schema.json. One
// module writes it; when no trace is asked for, no part of it is in the path of a transfer.
//
// Lines: a header {"trace": 1, "program", "version", "started", "vendor_id", "product_id"};
// {"t", "event": "arrival", "dock", "vendor_id", "product_id", "name", "serial"} and
// {"t", "event": "removal", "dock"}; and per transfer {"t", "dock", "direction", "bmRequestType",
// "bRequest", "wValue", "wIndex", "wLength", "data", "result", "transferred", "duration"}.
// "t" and "duration" are seconds since the trace began; "data" the bytes sent (out) or
// received (in) as hexadecimal; "result" "ok", "gone", "timed-out" or "other".
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "usb/device_handle.h"
#include "usb/usb_backend.h"

namespace korvane {

// Where the trace goes: KORVANE_VAD_TRACE=FILE (the command line's --trace sets it too);
// KORVANE_VAD_TRACE_SERIAL=1 keeps the serial numbers, which are otherwise replaced by as
// many '*'.
inline constexpr const char* kTraceVariable = "KORVANE_VAD_TRACE";
inline constexpr const char* kTraceSerialVariable = "KORVANE_VAD_TRACE_SERIAL";

struct TraceRequest {
  std::string path;
  bool keepSerial = false;
};
std::optional<TraceRequest> traceRequested();

class TransferTrace {
 public:
  // Opens (creates or empties) the file, refusing a link or anything but a regular file, and
  // writes the header. Nothing, with `error` set, when it cannot.
  static std::shared_ptr<TransferTrace> open(const TraceRequest& request, std::uint16_t vendorId,
                                             std::uint16_t productId, std::string& error);
  ~TransferTrace();
  TransferTrace(const TransferTrace&) = delete;
  TransferTrace& operator=(const TransferTrace&) = delete;

  using Clock = std::chrono::steady_clock;

  void arrival(const std::string& dock, RawUsbDevice& device);
  void removal(const std::string& dock);
  void transfer(const std::string& dock, const ControlSetup& setup, std::span<const std::uint8_t> buffer,
                const TransferOutcome& outcome, Clock::time_point began);

 private:
  TransferTrace(std::FILE* file, bool keepSerial);
  void writeLine(const std::string& line);
  double secondsSince(Clock::time_point then) const;

  std::mutex mutex_;
  std::FILE* file_;
  bool keepSerial_;
  Clock::time_point start_ = Clock::now();
};

// `inner` with every device it reports traced: its arrival, its removal and each transfer on
// the handles it opens.
std::shared_ptr<UsbBackend> tracedBackend(std::shared_ptr<UsbBackend> inner, std::shared_ptr<TransferTrace> trace);

}  // namespace korvane
