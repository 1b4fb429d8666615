// A transfer trace (usb/transfer_trace.h, docs/trace.schema.json) played back as the docks it
// was recorded on. Each transfer a program makes on a dock is matched with that dock's next
// recorded transfer (setup, length, and the bytes of an OUT transfer); the recorded reply and
// result are given back. Docks are told apart by the trace's bus locations; the order across
// docks is free. The first difference ends the replay: it and every later transfer fail, and
// the report says which transfer, what was expected and what came.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "sim/controller_model.h"

namespace korvane::sim {

struct TracedTransfer {
  ControlSetup setup;
  std::uint16_t wLength = 0;
  Bytes data;  // OUT: the bytes sent; IN: the bytes received
  TransferStatus status = TransferStatus::Ok;
  std::size_t transferred = 0;
  double t = 0;
  double duration = 0;
  std::size_t line = 0;  // in the trace file, from 1
};

// A dock as its first arrival in the trace shows it.
struct TracedDock {
  std::string location;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string name;
  std::string serial;  // as recorded: '*' for each character unless the trace kept it
};

struct TracedEvent {
  bool arrival = false;  // else a removal
  double t = 0;
  std::size_t line = 0;
};

using TracedItem = std::variant<TracedTransfer, TracedEvent>;

// What the replay asks of the bus after a transfer: the dock leaves (after `delay`), and
// comes back (after `delay` more) when the trace says it arrived again.
struct ReplayBusStep {
  bool leave = false;
  std::chrono::milliseconds delay{0};
};

class TraceReplay {
 public:
  // The trace in `path`, or why it cannot be replayed.
  static std::variant<std::shared_ptr<TraceReplay>, std::string> load(const std::string& path, bool timing);

  // The docks of the trace, in the order of their first arrival.
  const std::vector<std::string>& docks() const { return names_; }
  // Dock `index` as it first arrived (its IDs, name and serial number).
  const TracedDock& dock(std::size_t index) const { return identities_.at(index); }

  // Answers one transfer of dock `index`; `bus` is told the arrivals and removals that follow
  // it in the trace.
  DeviceReply answer(std::size_t index, const ControlSetup& setup, std::span<std::uint8_t> buffer,
                     const std::function<void(ReplayBusStep)>& bus);

  // The dock is back on the bus after a recorded removal (the bus has plugged it again).
  void arrived(std::size_t index);

  // The first difference, or the transfers the program did not make; empty when the program
  // made exactly the recorded transfers.
  std::string verdict() const;

 private:
  TraceReplay() = default;
  void differ(const std::string& report);
  void passEvents(std::size_t index, double after, const std::function<void(ReplayBusStep)>& bus);

  bool timing_ = false;
  std::vector<std::string> names_;
  std::vector<TracedDock> identities_;
  mutable std::mutex mutex_;
  std::vector<std::deque<TracedItem>> items_;  // per dock, what is still to come
  std::vector<std::size_t> played_;            // per dock, transfers matched so far
  std::vector<bool> offBus_;                   // per dock, between a replayed removal and the plug
  std::string difference_;
};

}  // namespace korvane::sim
