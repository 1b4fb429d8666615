/*
 * Plays a recorded trace back as the docks. load reads one JSON object per line into a separate
 * queue for each dock, holding its transfers and its arrival and removal events. answer checks
 * each incoming control transfer against the head of that dock's queue and returns the recorded
 * status and IN data. passEvents then hands the events that follow to the bus callback. The first
 * mismatch is kept in difference_ and makes every later transfer stall. verdict reports that
 * mismatch or the first transfer left unplayed. answer, arrived and verdict all take the mutex,
 * and offBus_ is cleared only by arrived.
 */
#include "sim/trace_replay.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "usb/ids.h"

namespace korvane::sim {
namespace {

using nlohmann::json;

// Thrown inside load to stop parsing, and turned into its error text there.
struct BadTrace {
  std::string why;
};

// Expects two lowercase hex digits per byte. An odd length or any other character, uppercase
// digits included, rejects the trace with its line number.
Bytes bytesOfHex(const std::string& hex, std::size_t line) {
  if (hex.size() % 2 != 0) throw BadTrace{"line " + std::to_string(line) + ": data has an odd number of digits"};
  const auto digit = [&](char c) -> unsigned {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    throw BadTrace{"line " + std::to_string(line) + ": data holds something other than hexadecimal digits"};
  };
  Bytes bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  }
  return bytes;
}

// Any result text other than ok, gone and timed-out maps to Stall.
TransferStatus statusOf(const std::string& result) {
  if (result == "ok") return TransferStatus::Ok;
  if (result == "gone") return TransferStatus::NoDevice;
  if (result == "timed-out") return TransferStatus::Timeout;
  return TransferStatus::Stall;
}

// Every field is required: a missing one makes at() throw, which load reports as a lacking field.
TracedTransfer transferOf(const json& line, std::size_t number) {
  TracedTransfer transfer;
  transfer.setup.bmRequestType = line.at("bmRequestType").get<std::uint8_t>();
  transfer.setup.bRequest = line.at("bRequest").get<std::uint8_t>();
  transfer.setup.wValue = line.at("wValue").get<std::uint16_t>();
  transfer.setup.wIndex = line.at("wIndex").get<std::uint16_t>();
  transfer.wLength = line.at("wLength").get<std::uint16_t>();
  transfer.data = bytesOfHex(line.at("data").get<std::string>(), number);
  transfer.status = statusOf(line.at("result").get<std::string>());
  transfer.transferred = line.at("transferred").get<std::size_t>();
  transfer.t = line.at("t").get<double>();
  transfer.duration = line.at("duration").get<double>();
  transfer.line = number;
  return transfer;
}

std::string hexText(std::span<const std::uint8_t> bytes) {
  std::string text;
  char pair[3];
  for (const auto byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

// OUT transfers include their data in hex so that a payload mismatch shows. IN data is left out
// because the program does not send it.
std::string describe(const ControlSetup& setup, std::size_t wLength, std::span<const std::uint8_t> out) {
  char text[128];
  const bool in = (setup.bmRequestType & 0x80) != 0;
  std::snprintf(text, sizeof text, "%s bmRequestType 0x%02x bRequest 0x%02x wValue 0x%04x wIndex 0x%04x wLength %zu",
                in ? "IN" : "OUT", setup.bmRequestType, setup.bRequest, setup.wValue, setup.wIndex, wLength);
  return in ? std::string(text) : std::string(text) + " data " + hexText(out);
}

// The setup fields and the requested length must match exactly. Data is compared only for OUT,
// because for IN the buffer is what the trace fills.
bool sameTransfer(const TracedTransfer& recorded, const ControlSetup& setup, std::span<const std::uint8_t> buffer) {
  const auto& r = recorded.setup;
  if (r.bmRequestType != setup.bmRequestType || r.bRequest != setup.bRequest || r.wValue != setup.wValue ||
      r.wIndex != setup.wIndex || recorded.wLength != buffer.size()) {
    return false;
  }
  const bool in = (setup.bmRequestType & 0x80) != 0;
  return in || std::equal(buffer.begin(), buffer.end(), recorded.data.begin(), recorded.data.end());
}

// Only a string made of "0x" and four more characters is parsed, e.g. "0x1a2b" gives 0x1a2b. A
// missing key or a value of any other form falls back to the default.
std::uint16_t idOf(const json& line, const char* key, std::uint16_t otherwise) {
  if (!line.contains(key) || !line.at(key).is_string()) return otherwise;
  const std::string text = line.at(key).get<std::string>();
  if (text.size() != 6 || text.compare(0, 2, "0x") != 0) return otherwise;
  return static_cast<std::uint16_t>(std::stoul(text.substr(2), nullptr, 16));
}

// The dock's identity from its first line (an arrival carries it; a transfer first does not).
TracedDock identityOf(const json& line, const std::string& location) {
  // A missing name or serial gives an empty string.
  TracedDock dock;
  dock.location = location;
  dock.vendorId = idOf(line, "vendor_id", controllerVendorID);
  dock.productId = idOf(line, "product_id", controllerProductID);
  dock.name = line.value("name", std::string());
  dock.serial = line.value("serial", std::string());
  return dock;
}

}  // namespace

std::variant<std::shared_ptr<TraceReplay>, std::string> TraceReplay::load(const std::string& path, bool timing) {
  std::ifstream in(path);
  if (!in) return "cannot read the trace " + path;
  std::shared_ptr<TraceReplay> replay(new TraceReplay());
  replay->timing_ = timing;
  std::string text;
  try {
    for (std::size_t number = 1; std::getline(in, text); ++number) {
      // Parsing without exceptions marks a bad line as discarded, which is then reported with its
      // line number.
      const json line = json::parse(text, nullptr, false);
      if (line.is_discarded() || !line.is_object()) throw BadTrace{"line " + std::to_string(number) + ": not JSON"};
      if (number == 1) {
        // The first line only holds the header, and it must carry "trace": 1.
        if (line.value("trace", 0) != 1) throw BadTrace{"line 1 is not the header of a trace of format 1"};
        continue;
      }
      const std::string dock = line.at("dock").get<std::string>();
      // Docks are indexed in order of first appearance. A new dock takes its identity from that
      // line and starts with an empty queue.
      auto found = std::find(replay->names_.begin(), replay->names_.end(), dock);
      if (found == replay->names_.end()) {
        replay->names_.push_back(dock);
        replay->identities_.push_back(identityOf(line, dock));
        replay->items_.emplace_back();
        found = replay->names_.end() - 1;
      }
      auto& items = replay->items_[static_cast<std::size_t>(found - replay->names_.begin())];
      // A line with an event field is an arrival or a removal; any other line is a transfer.
      if (line.contains("event")) {
        items.emplace_back(TracedEvent{line.at("event") == "arrival", line.at("t").get<double>(), number});
      } else if (line.at("result") != "gone") {
        // A transfer that found the dock gone never reached it: replaying the removal gives it.
        items.emplace_back(transferOf(line, number));
      }
    }
  } catch (const BadTrace& bad) {
    // The three catches tell apart a format error found here, a missing or mistyped JSON field,
    // and any other standard exception raised while reading a field.
    return "the trace " + path + " cannot be replayed: " + bad.why;
  } catch (const json::exception& error) {
    return "the trace " + path + " cannot be replayed: a line lacks a field (" + error.what() + ")";
  } catch (const std::exception& error) {
    return "the trace " + path + " cannot be replayed: a field holds no number (" + error.what() + ")";
  }
  // Each dock is on the bus from the start: its first arrival is the plug.
  for (auto& items : replay->items_) {
    if (!items.empty() && std::holds_alternative<TracedEvent>(items.front())) items.pop_front();
  }
  // Every dock starts with no transfers played and counted as on the bus.
  replay->played_.assign(replay->names_.size(), 0);
  replay->offBus_.assign(replay->names_.size(), false);
  return replay;
}

void TraceReplay::differ(const std::string& report) {
  // Only the first difference is kept, so the report names the first point where the program left
  // the trace.
  if (difference_.empty()) difference_ = report;
}

DeviceReply TraceReplay::answer(std::size_t index, const ControlSetup& setup, std::span<std::uint8_t> buffer,
                                const std::function<void(ReplayBusStep)>& bus) {
  std::unique_lock lock(mutex_);
  // After a difference every transfer stalls, so the program cannot continue past the point where
  // it left the trace.
  if (!difference_.empty()) return {TransferStatus::Stall, 0};
  // Between a recorded removal and the plug that follows it, the dock is leaving: a transfer
  // that reaches it then finds it gone, as in the recording.
  if (offBus_.at(index)) return {TransferStatus::NoDevice, 0};
  auto& items = items_.at(index);
  const std::string got = describe(setup, buffer.size(), buffer);
  // Transfers are numbered from 1 for each dock, so the third transfer on a dock is reported as
  // transfer 3.
  const std::string which = "dock " + names_[index] + ", transfer " + std::to_string(played_[index] + 1);
  // An event at the head of the queue means the recording has the dock leave or return before any
  // further transfer.
  if (items.empty() || !std::holds_alternative<TracedTransfer>(items.front())) {
    differ(which + ": the trace has no further transfer for this dock; got " + got);
    return {TransferStatus::Stall, 0};
  }
  // Copied because pop_front below destroys the queue entry.
  const TracedTransfer recorded = std::get<TracedTransfer>(items.front());
  if (!sameTransfer(recorded, setup, buffer)) {
    differ(which + " (trace line " + std::to_string(recorded.line) + ") differs:\n  expected " +
           describe(recorded.setup, recorded.wLength, recorded.data) + "\n  got      " + got);
    return {TransferStatus::Stall, 0};
  }
  items.pop_front();
  ++played_[index];
  // For OUT the recorded transferred count is returned. For IN it is capped by the recorded data
  // and by the buffer, so 64 recorded bytes into a 10-byte buffer copy 10.
  std::size_t length = recorded.transferred;
  if ((setup.bmRequestType & 0x80) != 0) {
    length = std::min({recorded.data.size(), buffer.size(), length});
    std::copy_n(recorded.data.begin(), length, buffer.begin());
  }
  // The events recorded right after this transfer are passed on while the lock is still held,
  // timed from the transfer's end.
  passEvents(index, recorded.t + recorded.duration, bus);
  // The lock is released before sleeping, so the recorded duration does not hold the mutex for the
  // other calls that take it.
  lock.unlock();
  if (timing_) std::this_thread::sleep_for(std::chrono::duration<double>(recorded.duration));
  return {recorded.status, length};
}

void TraceReplay::passEvents(std::size_t index, double after, const std::function<void(ReplayBusStep)>& bus) {
  auto& items = items_[index];
  std::chrono::milliseconds delay{0};
  // Consumes every event queued directly after the transfer and stops at the next transfer.
  while (!items.empty() && std::holds_alternative<TracedEvent>(items.front())) {
    const auto event = std::get<TracedEvent>(items.front());
    items.pop_front();
    // Without the trace's timing, a dock that comes back does so a moment after it left.
    const auto gap = timing_ ? std::chrono::milliseconds(static_cast<long>(std::max(0.0, event.t - after) * 1000))
                             : std::chrono::milliseconds(event.arrival ? 200 : 0);
    // With timing, each delay is measured from the transfer's end: a transfer ending at t=5.0 with
    // a removal at 5.1 and an arrival at 6.0 gives 100 ms and 1000 ms. Without timing, delays
    // accumulate: the removal goes at 0 ms and the arrival at 200 ms.
    delay = timing_ ? gap : delay + gap;
    // A removal marks the dock off the bus at once, so transfers made before the matching arrived
    // call find it gone.
    if (!event.arrival) offBus_[index] = true;
    bus({!event.arrival, delay});
  }
}

void TraceReplay::arrived(std::size_t index) {
  const std::lock_guard lock(mutex_);
  offBus_.at(index) = false;
}

// An empty result means every recorded transfer was made in order. Otherwise it gives the first
// difference, or else the first transfer still queued, checking docks in index order.
std::string TraceReplay::verdict() const {
  const std::lock_guard lock(mutex_);
  if (!difference_.empty()) return difference_;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    for (const auto& item : items_[i]) {
      // Events left in a queue are ignored; only an unplayed transfer counts as the program ending
      // early.
      if (const auto* left = std::get_if<TracedTransfer>(&item)) {
        return "dock " + names_[i] + ": the program ended before transfer " + std::to_string(played_[i] + 1) +
               " (trace line " + std::to_string(left->line) + "): expected " +
               describe(left->setup, left->wLength, left->data);
      }
    }
  }
  return {};
}

}  // namespace korvane::sim
