/*
 * Writes the trace file as one JSON object per line, each under a lock and flushed at once. The
 * header comes first, from open; arrivals, removals and transfers follow as they happen. "t" is
 * measured from the moment the TransferTrace was constructed. Dumps use replace, so text that is
 * not valid UTF-8, such as a device name, is substituted rather than making the dump throw.
 */
#include "usb/transfer_trace.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include <nlohmann/json.hpp>

#include "log/exclusive_file.h"
#include "log/program_version.h"

namespace korvane {
namespace {

using Line = nlohmann::ordered_json;

std::string hexBytes(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const auto byte : bytes) {
    // Two lowercase digits per byte, high nibble first; for example, 0xA5 gives "a5" and an empty
    // span gives "".
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0xF]);
  }
  return text;
}

std::string idText(std::uint16_t id) {
  // "0x" plus four digits plus the terminator needs seven bytes; for example, 0x451 gives
  // "0x0451".
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", id);
  return text;
}

const char* resultName(const TransferOutcome& outcome) {
  if (outcome.ok) return "ok";
  switch (outcome.failure) {
    case TransferFailure::gone: return "gone";
    case TransferFailure::timedOut: return "timed-out";
    // Any failure other than gone or timed out is recorded as "other".
    default: return "other";
  }
}

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  // Uses gmtime_r rather than gmtime, so a call on another thread cannot overwrite the result.
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

std::optional<TraceRequest> traceRequested() {
  const char* path = std::getenv(kTraceVariable);
  // An unset or empty variable both mean no trace.
  if (path == nullptr || *path == '\0') return std::nullopt;
  const char* serial = std::getenv(kTraceSerialVariable);
  // Serials are kept only when the variable is exactly "1"; "true" or "yes" still masks them.
  return TraceRequest{path, serial != nullptr && std::strcmp(serial, "1") == 0};
}

std::shared_ptr<TransferTrace> TransferTrace::open(const TraceRequest& request, std::uint16_t vendorId,
                                                   std::uint16_t productId, std::string& error) {
  // One writer at a time: a second program tracing to the same file would cut into it.
  const auto opened = openExclusiveForWriting(request.path);
  if (opened.file == nullptr) {
    error = "cannot write the trace " + request.path + ": " + opened.problem;
    return nullptr;
  }
  std::FILE* file = opened.file;
  // Built with new because the constructor is private to make_shared. From here on the trace owns
  // the file and closes it in the destructor.
  std::shared_ptr<TransferTrace> trace(new TransferTrace(file, request.keepSerial));
  trace->writeLine(Line{{"trace", 1},
                        {"program", programName()},
                        {"version", std::string(programVersion())},
                        {"build", std::string(programBuild())},
                        {"started", utcNow()},
                        {"vendor_id", idText(vendorId)},
                        {"product_id", idText(productId)}}
                       .dump());
  return trace;
}

TransferTrace::TransferTrace(std::FILE* file, bool keepSerial) : file_(file), keepSerial_(keepSerial) {}

TransferTrace::~TransferTrace() { std::fclose(file_); }

double TransferTrace::secondsSince(Clock::time_point then) const {
  return std::chrono::duration<double>(then - start_).count();
}

void TransferTrace::writeLine(const std::string& line) {
  // The lock keeps lines from different threads whole and in one piece each.
  const std::lock_guard lock(mutex_);
  std::fputs(line.c_str(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);  // a trace must hold everything up to a crash or a kill
}

void TransferTrace::arrival(const std::string& dock, RawUsbDevice& device) {
  std::string serial = device.serial();
  // Masking keeps the length; for example, "ABC123" becomes "******".
  if (!keepSerial_) serial.assign(serial.size(), '*');
  Line line;
  line["t"] = secondsSince(Clock::now());
  line["event"] = "arrival";
  line["dock"] = dock;
  // A missing vendor or product ID is written as "0x0000".
  line["vendor_id"] = idText(device.vendorId().value_or(0));
  line["product_id"] = idText(device.productId().value_or(0));
  line["name"] = device.name().value_or("");
  line["serial"] = serial;
  // bcdDevice and the rest, as the stack read them at enumeration: no transfer is made here.
  line["device_descriptor"] = hexBytes(device.deviceDescriptor());
  writeLine(line.dump(-1, ' ', false, Line::error_handler_t::replace));
}

void TransferTrace::removal(const std::string& dock) {
  writeLine(Line{{"t", secondsSince(Clock::now())}, {"event", "removal"}, {"dock", dock}}.dump(
      -1, ' ', false, Line::error_handler_t::replace));
}

void TransferTrace::transfer(const std::string& dock, const ControlSetup& setup, std::span<const std::uint8_t> buffer,
                             const TransferOutcome& outcome, Clock::time_point began) {
  const auto ended = Clock::now();
  // Bit 7 of bmRequestType set means device-to-host (IN).
  const bool in = (setup.bmRequestType & 0x80) != 0;
  // What went over the wire: all of an OUT buffer, the part of an IN buffer the device filled.
  const auto data = in ? buffer.first(std::min(outcome.transferred, buffer.size())) : buffer;
  // "t" is when the transfer began, not when it was logged. "wLength" is the size of the buffer
  // given.
  writeLine(Line{{"t", secondsSince(began)},
                 {"dock", dock},
                 {"direction", in ? "in" : "out"},
                 {"bmRequestType", setup.bmRequestType},
                 {"bRequest", setup.bRequest},
                 {"wValue", setup.wValue},
                 {"wIndex", setup.wIndex},
                 {"wLength", buffer.size()},
                 {"data", hexBytes(data)},
                 {"result", resultName(outcome)},
                 {"transferred", outcome.transferred},
                 {"duration", std::chrono::duration<double>(ended - began).count()}}
                .dump(-1, ' ', false, Line::error_handler_t::replace));
}

}  // namespace korvane
