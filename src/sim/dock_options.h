// How one virtual dock behaves: its identity, its running firmware, its timing and the
// faults to inject. Plain data, fixed for the life of the dock; the launcher builds it
// from its command line (sim/fault_spec.h), tests fill it in directly.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "usb/bytes.h"
#include "usb/ids.h"

namespace korvane::sim {

// The controller's commands the model runs.
enum class Task { SFWi, SFWd, SFWs, DSRT };

// The 4CC text of a task ("SFWi", ...).
const char* taskName(Task task);

// Replaces a task's result code. onCall 0 hits every call of the task, N only its Nth call
// (counting from 1 since the dock came on the bus). A hit call has no other effect: the
// block or piece it carried is not taken.
struct TaskFault {
  Task task = Task::SFWd;
  std::uint8_t result = 15;
  unsigned onCall = 0;
};

// How long a task reads busy in the command register before it finishes: the number of
// polls that still see the command text, and a time it runs at least. Both must pass.
struct BusyTime {
  unsigned polls = 0;
  std::chrono::milliseconds time{0};
};

struct DockOptions {
  // USB identity and the record the bus announces.
  std::uint16_t vendorId = controllerVendorID;
  std::uint16_t productId = controllerProductID;
  std::string name = "Korvane VAD (virtual)";

  // The firmware the dock runs when it is first plugged.
  std::uint16_t version = 0x0100;
  Bytes flash;

  // SFWi/SFWs output byte 3: bit 0 overlay present, bit 1 production key, bit 2 engineering key.
  std::uint8_t keyFlags = 0x02;
  // Largest firmware image the flash takes (SFWd answers FAIL_BINARY_TOO_LARGE beyond it).
  std::size_t flashCapacity = 1024 * 1024;
  // Time between leaving the bus for DSRT and coming back.
  std::chrono::milliseconds rebootDelay{500};

  // Faults.
  std::vector<TaskFault> failures;
  std::map<Task, BusyTime> busy;
  std::optional<std::size_t> stallAt;      // transfer N (from 1) stalls and has no effect
  std::optional<std::size_t> shortAt;      // transfer N answers fewer bytes (see docs/virtual-dock.md)
  std::optional<std::size_t> unplugAfter;  // the dock leaves the bus for good after transfer N
  // From transfer N on, the dock stays attached but answers nothing: no transfer completes
  // until the host gives up on it (its own time bound) and nothing reaches the registers.
  std::optional<std::size_t> silentFrom{};
  bool wrongKey = false;                 // the dock trusts another key: every signature check fails
  std::chrono::microseconds latency{0};  // added to every transfer
};

}  // namespace korvane::sim
