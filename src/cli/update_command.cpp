// korvane-vad update FILE: checks the file before anything is sent, shows the controller's
// version and asks before writing, runs the signed update with the window's log lines and
// log files, always reboots the controller afterwards, and reports the version it comes
// back with.
#include <unistd.h>

#include <iostream>
#include <set>

#include "cli/commands.h"
#include "cli/controller_choice.h"
#include "cli/controller_report.h"
#include "cli/device_selection.h"
#include "cli/interrupt_guard.h"
#include "cli/progress_display.h"
#include "cli/update_outcome.h"
#include "log/console.h"
#include "log/protocol_log.h"
#include "power/sleep_inhibitor.h"
#include "update/bin_file.h"
#include "update/controller_pin.h"
#include "update/controller_steps.h"
#include "update/dock_lock.h"
#include "update/update_texts.h"

namespace korvane::cli {
namespace {

namespace texts = update_texts;

std::optional<Bytes> loadCheckedFile(const std::string& path, Output& out, ExitCode& problem) {
  auto load = loadBinFile(path);
  if (!load.bytes) {
    problem = out.fail(ExitCode::FileRefused, std::string(texts::kLoadFailedTitle) + "\n" + load.error +
                                                  "\nNothing was sent to the dock.");
    return std::nullopt;
  }
  if (const auto refusal = binImageRefusal(*load.bytes)) {
    sfwepLogBoth(*refusal);  // the same line the update sequence logs when it refuses an image
    problem = out.fail(ExitCode::FileRefused,
                       "The BIN file was refused: " + *refusal + "\nNothing was sent to the dock.");
    return std::nullopt;
  }
  return load.bytes;
}

bool confirmed(const USBDevice& device, const std::string& version, const std::string& path, Output& out) {
  out.note("Update the dock's controller at " + (device.location.empty() ? deviceIdText(device.id) : device.location) +
           " (current version " + version + ") with " + path + "?");
  out.note("Do not unplug the dock or let the computer sleep while it runs.");
  out.prompt("Continue? [y/N] ");
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

// The update attempt and the reboot that always follows it, on the pinned controller. A
// second Ctrl-C or SIGTERM stops the update at the next transfer; the reboot still goes out.
void updateAndReboot(const Bytes& binData, UpdateOutcome& outcome) {
  const auto awake = preventSleep("korvane-vad", "Updating the dock's firmware");
  RunControl control;
  const InterruptGuard guard(control);
  ProgressDisplay progress(stderr, ::isatty(STDERR_FILENO) == 1, outcome.oldVersion);
  outcome.updated = runSecureUpdate(
      binData, [&](const std::string& status, double percent) { progress.report(status, percent); }, &control);
  rebootController();
  progress.finish();
  outcome.failure = control.failure();
  outcome.stopSignal = InterruptGuard::stopSignal();
}

// After a failure that left no controller to wait for (gone, silent, or a stop that must
// end the program promptly), the come-back wait is skipped.
bool worthWaitingFor(const UpdateOutcome& outcome) {
  const auto code = outcome.failure.code;
  return outcome.updated ||
         (code != FailureCode::unplugged && code != FailureCode::stoppedAnswering && code != FailureCode::interrupted);
}

// An update attempt, or why none was made.
struct Attempt {
  std::optional<UpdateOutcome> outcome;
  ExitCode problem = ExitCode::Success;
};

// On the chosen controller only: reads its version, asks, updates and reboots it.
Attempt updateOnController(const DeviceSession& session, const USBDevice& device,
                           const Bytes& binData, const UpdateOptions& options, Output& out) {
  const auto pin = ControllerPin::device(session.driver(), device.id);
  DockHolder holder;
  const auto lock = DockLock::tryAcquire(device.location, holder);
  if (!lock) return {std::nullopt, out.fail(ExitCode::Failed, FailureCode::busyElsewhere, dockBusyText(holder))};
  const auto version = pin.pinned() ? readControllerVersion() : std::nullopt;
  if (!version) {
    systemLog(texts::kLogVersionFailed);
    return {std::nullopt,
            out.fail(ExitCode::Failed, std::string(texts::kVersionFailedTitle) + "\n" + texts::kNoDockMessage)};
  }
  systemLog(texts::kLogDeviceFound + *version);
  if (!options.yes && !confirmed(device, *version, options.file, out)) {
    return {std::nullopt, out.fail(ExitCode::Failed, "Update cancelled. Nothing was written to the dock.")};
  }
  UpdateOutcome outcome;
  outcome.oldVersion = *version;
  updateAndReboot(binData, outcome);
  return {outcome, ExitCode::Success};
}

// The controllers attached before the reboot: the one that comes back is a new attachment.
std::set<std::uint64_t> attachedIds(const DeviceSession& session) {
  std::set<std::uint64_t> ids;
  for (const auto& device : session.controllers()) ids.insert(device.id);
  return ids;
}

// The rebooted controller: a new attachment at the same place (any new one when the stack
// does not know places). The IDs are taken before the reboot, since the controller can be
// back before the reboot command's poll has given up on it.
std::optional<USBDevice> waitForReturn(const DeviceSession& session, const USBDevice& before,
                                       const std::set<std::uint64_t>& known) {
  return session.waitFor(
      [&](const USBDevice& d) {
        return !known.contains(d.id) && (before.location.empty() || d.location == before.location);
      },
      kComeBackTimeout);
}

}  // namespace

ExitCode updateCommand(const GlobalOptions& global, const UpdateOptions& options, Output& out) {
  out.document()["command"] = "update";
  out.document()["file"] = options.file;
  if (!options.yes && ::isatty(STDIN_FILENO) != 1) {
    return out.fail(ExitCode::Usage, "There is no terminal to confirm the update on: add --yes to update without asking.");
  }
  ExitCode problem = ExitCode::Success;
  const auto binData = loadCheckedFile(options.file, out, problem);
  if (!binData) return problem;

  const auto session = DeviceSession::start();
  const auto choice = chooseControllerFor(session, global, out);
  if (!choice.device) return choice.problem;
  const USBDevice& device = *choice.device;
  out.document()["device"] = controllerJson(rowOf(device, std::nullopt));

  const auto beforeReboot = attachedIds(session);
  auto attempt = updateOnController(session, device, *binData, options, out);
  if (!attempt.outcome) return attempt.problem;
  auto& outcome = attempt.outcome;
  if (!options.noWait && worthWaitingFor(*outcome)) {
    outcome->waited = true;
    if (const auto back = waitForReturn(session, device, beforeReboot)) {
      outcome->cameBack = true;
      outcome->newVersion = session.readVersion(*back);
    }
  }
  return reportUpdateOutcome(*outcome, out);
}

}  // namespace korvane::cli
