/*
 * Turns a dock model's recorded transfers into text. transferSummary tallies every transfer by
 * kind, by failure status and by command text into sorted maps, then adds the version, reboot and
 * signature lines. writeTransferLog prints one line per transfer. Both only read the
 * ControllerModel.
 */
#include "sim/launcher/transfer_report.h"

#include <cctype>
#include <cstdio>
#include <map>

#include "protocol/registers.h"

namespace korvane::sim {
namespace {

constexpr std::size_t kCommandLength = 4;
constexpr unsigned kSignaturePieces = 12;

// Zero-pads to `width` hex digits after the 0x: hex(5, 4) gives "0x0005" and hex(0x21, 2) gives
// "0x21". A wider value is not cut.
std::string hex(unsigned value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", width, value);
  return text;
}

// Gives two lowercase digits per byte with no separator, and an empty string for an empty payload.
std::string hexBytes(const Bytes& bytes) {
  std::string text;
  char pair[4];
  for (auto byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

// Sorts a transfer into a summary bucket by request type first, then by the register that wValue
// names. Any other request type lands in "other requests".
std::string kindOf(const TransferRecord& record) {
  const auto& s = record.setup;
  if (s.bmRequestType == kRegisterWriteRequestType) {
    if (s.wValue == kCommandRegister) return "command writes";
    if (s.wValue == kDataRegister) return "DATA writes";
    return "other register writes";
  }
  if (s.bmRequestType == kRegisterReadRequestType) {
    if (s.wValue == kVersionRegister) return "version reads";
    if (s.wValue == kCommandRegister) return "command polls";
    if (s.wValue == kDataRegister) return "DATA reads";
    return "other register reads";
  }
  return "other requests";
}

// The 4CC text of a command write ("SFWd"), or empty.
std::string commandText(const TransferRecord& record) {
  // Only a successful write of exactly four bytes to the command register counts, so a failed or
  // short write is never tallied as a command.
  if (record.setup.bmRequestType != kRegisterWriteRequestType || record.setup.wValue != kCommandRegister) return {};
  if (record.data.size() != kCommandLength || record.status != TransferStatus::Ok) return {};
  std::string text(record.data.begin(), record.data.end());
  // A single unprintable byte rejects the whole text, so binary data written to the command
  // register is not shown as a command name.
  for (char c : text) {
    if (std::isprint(static_cast<unsigned char>(c)) == 0) return {};
  }
  return text;
}

// Grades the SFWs task by how many pieces it took. 0 gives "not checked", and an accepted
// signature wins over the count. 12 or more without acceptance is "refused", and 5 gives
// "incomplete (5 of 12 pieces)".
std::string signatureVerdict(const ControllerModel& model) {
  const auto pieces = model.taskCalls(Task::SFWs);
  if (pieces == 0) return "not checked";
  if (model.signatureAccepted()) return "accepted";
  if (pieces >= kSignaturePieces) return "refused";
  return "incomplete (" + std::to_string(pieces) + " of " + std::to_string(kSignaturePieces) + " pieces)";
}

template <typename Map>
std::string joined(const Map& counts) {
  std::string text;
  // std::map iterates in key order, so each line lists its names alphabetically; an empty map
  // prints "none".
  for (const auto& [name, count] : counts) {
    if (!text.empty()) text += ", ";
    text += name + " " + std::to_string(count);
  }
  return text.empty() ? "none" : text;
}

}  // namespace

std::string transferSummary(const std::string& label, const ControllerModel& model) {
  const auto records = model.transfers();
  std::map<std::string, std::size_t> kinds;
  std::map<std::string, std::size_t> failures;
  std::map<std::string, std::size_t> commands;
  for (const auto& record : records) {
    ++kinds[kindOf(record)];
    // Only non-Ok transfers are counted here, with one entry per distinct status name.
    if (record.status != TransferStatus::Ok) ++failures[statusName(record.status)];
    if (auto command = commandText(record); !command.empty()) ++commands[command];
  }
  std::string text = label + ": " + std::to_string(records.size()) + " transfers\n";
  text += "  by kind: " + joined(kinds) + "\n";
  text += "  failed: " + joined(failures) + "\n";
  text += "  commands: " + joined(commands) + "\n";
  // The first value is the version the dock was configured with and the second is what the model
  // reports now, so the two differ when the version changed during the run.
  text += "  version: " + hex(model.options().version, 4) + " at start, " + hex(model.version(), 4) + " at the end; " +
          std::to_string(model.rebootCount()) + " reboot(s)\n";
  text += "  signature: " + signatureVerdict(model) + "\n";
  return text;
}

void writeTransferLog(std::ostream& out, const std::string& dockName, const ControllerModel& model) {
  std::size_t index = 0;
  for (const auto& record : model.transfers()) {
    const auto& s = record.setup;
    // Bit 7 of bmRequestType is the USB direction bit: when set, the transfer goes device-to-host
    // (IN).
    const bool in = (s.bmRequestType & 0x80) != 0;
    // The index counts from 1 for each dock. length prints the requested wLength, and data prints
    // the recorded bytes in hex.
    out << dockName << " #" << ++index << ' ' << (in ? "IN " : "OUT") << " type=" << hex(s.bmRequestType, 2)
        << " request=" << hex(s.bRequest, 2) << " value=" << hex(s.wValue, 4) << " index=" << hex(s.wIndex, 4)
        << " length=" << record.wLength << " status=" << statusName(record.status) << " data=" << hexBytes(record.data)
        << '\n';
  }
}

}  // namespace korvane::sim
