#include "sim/launcher/run_command.h"
#include "log/plain_text.h"

#include <sys/prctl.h>

#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>

#include "sim/controller_model.h"
#include "sim/fault_spec.h"
#include "sim/launcher/child_process.h"
#include "sim/launcher/transfer_report.h"
#include "sim/trace_replay.h"
#include "sim/umockdev/emulated_bus.h"

namespace korvane::sim {
namespace {

constexpr int kBadArguments = 2;
constexpr int kBusFailure = 1;
constexpr int kCannotRun = 127;
constexpr int kOutputFailed = 1;  // the command succeeded, but its results could not be written

struct Dock {
  std::shared_ptr<ControllerModel> model;
  EmulatedDock* emulated = nullptr;
  std::string label() const {
    return "dock " + std::to_string(emulated->port()) + " at 1-" + std::to_string(emulated->port());
  }
};

std::string commandLine(const std::vector<std::string>& command) {
  std::string text;
  for (const auto& word : command) text += (text.empty() ? "" : " ") + oneLineText(word);
  return text;
}

// The file for dock N: the path itself for dock 1, "<path>.N" for the others.
std::filesystem::path fileForDock(const std::filesystem::path& path, std::size_t index) {
  if (index == 0) return path;
  return path.string() + "." + std::to_string(index + 1);
}

bool writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool cannotWrite(const std::filesystem::path& path) {
  std::cerr << "korvane-vad-sim: cannot write " << oneLineText(path.string()) << "\n";
  return false;
}

// The files the run writes at its end, tried before the command starts, so that a run whose
// results would be lost never starts.
bool outputsWritable(const RunSettings& settings) {
  std::vector<std::filesystem::path> paths;
  if (!settings.transferLog.empty()) paths.emplace_back(settings.transferLog);
  for (unsigned i = 0; !settings.dumpFlash.empty() && i < settings.docks; ++i) {
    paths.push_back(fileForDock(settings.dumpFlash, i));
  }
  for (const auto& path : paths) {
    if (!std::ofstream(path, std::ios::binary | std::ios::app)) return cannotWrite(path);
  }
  return true;
}

// False when a file could not be written (after its message).
bool report(const std::vector<Dock>& docks, const RunSettings& settings) {
  bool written = true;
  for (const auto& dock : docks) std::cerr << "korvane-vad-sim: " << transferSummary(dock.label(), *dock.model);
  if (!settings.dumpFlash.empty()) {
    for (std::size_t i = 0; i < docks.size(); ++i) {
      const auto path = fileForDock(settings.dumpFlash, i);
      if (!writeFile(path, docks[i].model->flash())) written = cannotWrite(path);
    }
  }
  if (!settings.transferLog.empty()) {
    std::ofstream log(settings.transferLog);
    for (const auto& dock : docks) writeTransferLog(log, "dock" + std::to_string(dock.emulated->port()), *dock.model);
    log.flush();
    if (!log) written = cannotWrite(settings.transferLog);
  }
  return written;
}

constexpr int kReplayDiffered = 3;

// Runs the command against the bus's docks; its outcome, or nothing once it is said that the
// command could not start.
std::optional<ChildOutcome> runOnBus(EmulatedBus& bus, const std::vector<std::string>& command) {
  const auto outcome = runChild(command);
  // A dock rebooting as the program ends would otherwise send its uevents to a program that is gone.
  bus.stopEvents();
  if (!outcome.started) {
    std::cerr << "korvane-vad-sim: cannot run '" << command.front() << "': " << outcome.error << "\n";
    return std::nullopt;
  }
  return outcome;
}

// A replayed dock: its identity from the trace's first arrival of it (a masked serial number
// gives way to the virtual dock's own).
EmulatedDockConfig replayedDockConfig(const TracedDock& dock) {
  EmulatedDockConfig config;
  config.vendorId = dock.vendorId;
  config.productId = dock.productId;
  config.product = dock.name.empty() ? std::string("Korvane VAD (replayed)") : dock.name;
  if (dock.serial.find_first_not_of('*') != std::string::npos) config.serial = dock.serial;
  return config;
}

int runReplay(const RunSettings& settings) {
  if (settings.docks != 1 || !settings.dockArguments.empty() || !settings.transferLog.empty() ||
      !settings.dumpFlash.empty()) {
    std::cerr << "korvane-vad-sim run: --replay plays the trace's own docks; the dock options, --docks, "
                 "--transfer-log and --dump-flash do not go with it\n";
    return kBadArguments;
  }
  auto loaded = TraceReplay::load(settings.replay, settings.replayTiming);
  if (auto* why = std::get_if<std::string>(&loaded)) {
    std::cerr << "korvane-vad-sim run: " << oneLineText(*why) << "\n";
    return kBadArguments;
  }
  const auto replay = std::get<std::shared_ptr<TraceReplay>>(loaded);
  std::unique_ptr<EmulatedBus> bus;
  try {
    bus = std::make_unique<EmulatedBus>();
    for (std::size_t i = 0; i < replay->docks().size(); ++i) {
      auto dock = std::make_shared<EmulatedDock*>(nullptr);
      EmulatedBus* onBus = bus.get();
      auto& added = bus->addDock(
          [replay, i, dock, onBus](const ControlSetup& setup, std::span<std::uint8_t> data) {
            return replay->answer(i, setup, data, [replay, i, dock, onBus](ReplayBusStep step) {
              // Leaving waits for the last answer to reach the host, as the model's dock does.
              onBus->schedule(step.delay, [replay, i, dock, step] {
                if (step.leave) {
                  (*dock)->busEvents().leave();
                } else {
                  // Back on the replay's books before the program can see the arrival: its
                  // first transfer may come at once.
                  replay->arrived(i);
                  (*dock)->plug();
                }
              });
            });
          },
          replayedDockConfig(replay->dock(i)));
      *dock = &added;
    }
  } catch (const std::exception& failure) {
    std::cerr << "korvane-vad-sim: " << failure.what() << "\n";
    return kBusFailure;
  }
  std::cerr << "korvane-vad-sim: replaying " << oneLineText(settings.replay) << " (" << replay->docks().size()
            << " dock(s)); running: " << commandLine(settings.command) << std::endl;
  const auto outcome = runOnBus(*bus, settings.command);
  if (!outcome) return kCannotRun;
  if (const auto verdict = replay->verdict(); !verdict.empty()) {
    std::cerr << "korvane-vad-sim: replay: " << verdict << "\n";
    return kReplayDiffered;
  }
  std::cerr << "korvane-vad-sim: replay: every transfer matched the trace\n";
  return outcome->exitStatus;
}

}  // namespace

int runVirtualDocks(const RunSettings& settings) {
  if (!settings.replay.empty()) return runReplay(settings);
  std::string error;
  const auto options = parseDockArguments(settings.dockArguments, error);
  if (!options) {
    std::cerr << "korvane-vad-sim run: " << error << "\n";
    return kBadArguments;
  }
  if (!outputsWritable(settings)) return kBadArguments;
  // Emulated transfers wake many times each; a fine timer slack halves their cost, and the
  // child inherits it.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

  std::unique_ptr<EmulatedBus> bus;
  std::vector<Dock> docks;
  try {
    bus = std::make_unique<EmulatedBus>();
    for (unsigned i = 0; i < settings.docks; ++i) {
      auto model = std::make_shared<ControllerModel>(*options);
      auto& emulated = bus->addDock(model);
      docks.push_back({model, &emulated});
    }
  } catch (const std::exception& failure) {
    std::cerr << "korvane-vad-sim: " << failure.what() << "\n";
    return kBusFailure;
  }
  std::cerr << "korvane-vad-sim: " << settings.docks << " virtual dock(s), version 0x" << std::hex << std::setw(4)
            << std::setfill('0') << options->version << std::dec << std::setfill(' ')
            << "; running: " << commandLine(settings.command) << std::endl;

  const auto outcome = runOnBus(*bus, settings.command);
  if (!outcome) return kCannotRun;
  const bool written = report(docks, settings);
  return outcome->exitStatus != 0 || written ? outcome->exitStatus : kOutputFailed;
}

}  // namespace korvane::sim
