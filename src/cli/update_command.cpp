// korvane-vad update FILE: checks the file before anything is sent, shows the controller's
// version and asks before writing, runs the signed update with the window's log lines and
// log files, always reboots the controller afterwards, and reports the version it comes
// back with. --dry-run stops after the version read and shows what would be sent.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <set>

#include "catalog/catalog.h"
#include "catalog/sha256.h"
#include "cli/bin_inspection.h"
#include "cli/checked_file.h"
#include "cli/commands.h"
#include "cli/controller_choice.h"
#include "cli/controller_report.h"
#include "cli/device_selection.h"
#include "cli/interrupt_guard.h"
#include "cli/run_record.h"
#include "cli/update_outcome.h"
#include "cli/update_report.h"
#include "log/console.h"
#include "log/plain_text.h"
#include "log/protocol_log.h"
#include "power/sleep_inhibitor.h"
#include "update/bin_file.h"
#include "update/controller_steps.h"
#include "update/dock_run.h"
#include "update/update_texts.h"

namespace korvane::cli {
namespace {

namespace texts = update_texts;

bool confirmed(const USBDevice& device, const std::string& version, const UpdateOptions& options, Output& out) {
  const InterruptGuard::Paused unguarded;  // Ctrl-C at the question ends the program: nothing was written
  out.step(steps::kConfirm);
  if (options.targetVersion) {
    out.err().print("Update the dock's controller at " + deviceText(device) + " from version " + version +
                    " to version " + *options.targetVersion + " with " + oneLineText(options.file) + "?");
  } else {
    out.err().print("Update the dock's controller at " + deviceText(device) + " (current version " + version +
                    ") with " + oneLineText(options.file) + "?");
  }
  out.err().print("Do not unplug the dock or let the computer sleep while it runs.");
  out.err().print("If the update is stopped, the dock keeps version " + version +
                  ": a new firmware is only taken once its signature is checked.");
  out.prompt("Continue? [y/N] ");
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

// With --latest, the version read at the run's start must still call for the firmware chosen
// (another dock may have taken the place of the one it was chosen for): why not, if not.
std::optional<std::string> latestRefusal(const UpdateOptions& options, const std::string& version) {
  if (!options.latest || !options.targetVersion) return std::nullopt;
  const auto running = parseVersionText(version);
  const auto target = parseVersionText(*options.targetVersion);
  if (!running || !target) return std::nullopt;
  if (*target > *running || (*target == *running && options.reinstall) || (*target < *running && options.allowOlder)) {
    return std::nullopt;
  }
  return "The dock now runs version " + version + ", which the firmware " + *options.targetVersion +
         " is not newer than (--reinstall or --allow-older to install it anyway). Nothing was written to the dock.";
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

// After a failure that left no controller to wait for (gone, silent, or a stop that must
// end the program promptly), the come-back wait is skipped.
bool worthWaitingFor(const UpdateOutcome& outcome) {
  const auto code = outcome.failure.code;
  return outcome.updated ||
         (code != FailureCode::unplugged && code != FailureCode::stoppedAnswering && code != FailureCode::interrupted);
}

void comeBack(const DeviceSession& session, const USBDevice& device, const std::set<std::uint64_t>& known,
              UpdateOutcome& outcome, Output& out) {
  if (!worthWaitingFor(outcome)) return;
  outcome.waited = true;
  out.step(steps::kWaitForReturn);
  if (const auto back = waitForReturn(session, device, known)) {
    outcome.cameBack = true;
    out.step(steps::kReadNewVersion);
    outcome.newVersion = session.readVersion(*back).version;
  }
}

// The run's end: the application log's line and, for people, where the logs are.
void endRun(const RunEnd& end, Output& out) {
  recordRunLine(runEndLine(end));
  flushRunRecord();
  out.document()["logs"] = {{"protocol", protocolLogFile()}, {"application", applicationLogFile()}};
  out.note("Protocol log: " + protocolLogFile());
  out.note("Application log: " + applicationLogFile());
}

// A run that ended before its version was read, or without it: why, as the documents say it.
ExitCode failedBeforeVersion(const DockRunOutcome& run, RunEnd& end, Output& out) {
  const auto code = run.failure.code;
  end.outcome = std::string(failureCodeName(code));
  switch (code) {
    case FailureCode::busyElsewhere:
    case FailureCode::failed: return out.fail(failureAt(code, steps::kFindController, run.message));
    case FailureCode::unplugged:
      return out.fail(failureAt(code, steps::kFindController, "The dock left the bus before its update started."));
    case FailureCode::interrupted:
      return out.fail(failureAt(code, steps::kReadVersion, std::string(kLogStoppedBeforeFlashing)),
                      InterruptGuard::stopSignal() == SIGTERM ? ExitCode::Terminated : ExitCode::Interrupted);
    default:
      end.outcome = "no-reply at the version read";
      return out.fail(failureAt(FailureCode::noReply, steps::kReadVersion,
                                std::string(texts::kVersionFailedTitle) + "\n" + texts::kNoDockMessage));
  }
}

UpdateOutcome outcomeOf(const DockRunOutcome& run) {
  UpdateOutcome outcome;
  outcome.oldVersion = run.oldVersion.value_or("");
  outcome.updated = run.updated;
  outcome.rebooted = run.rebooted;
  if (!run.updated) outcome.failure = run.failure;
  outcome.stopSignal = InterruptGuard::stopSignal();
  return outcome;
}

// Takes the dock, reads the version, asks, and updates and reboots the controller (or plans
// it, dry run): one run on the dock, from before the version read to after the reboot (a dry
// run too: its version read must not cut into another program's update).
ExitCode updateChosen(const CommandContext& c, const DeviceSession& session, const USBDevice& device,
                      const SharedImage& image, const UpdateOptions& options, RunEnd& end) {
  auto& out = c.out;
  const auto known = attachedIds(session);  // the controller that comes back is a new one
  RunControl control;
  const InterruptGuard guard(control);
  std::optional<UpdateProgress> progress;
  std::optional<ExitCode> endedBeforeFlash;
  DockRunRequest request;
  request.driver = session.driver();
  request.dockId = device.id;
  request.image = image;
  request.progress = [&progress](const ProgressReport& report) {
    if (progress) progress->report(report);
  };
  request.keepAwake = [] { return preventSleep("korvane-vad", "Updating the dock's firmware"); };
  request.beforeFlash = [&](const USBDevice&, const std::string& version) {
    end.oldVersion = version;
    out.document()["device"]["version"] = versionJson(version);
    if (options.dryRun) {
      end.outcome = "dry run";
      endedBeforeFlash = reportDryRun(device, version, inspectBin(image.bytes()), out);
      return false;
    }
    if (const auto refusal = latestRefusal(options, version)) {
      end.outcome = "not newer";
      endedBeforeFlash = out.fail(failureAt(FailureCode::usage, steps::kConfirm, *refusal));
      return false;
    }
    if (!options.yes && !confirmed(device, version, options, out)) {
      end.outcome = "declined";
      endedBeforeFlash = out.fail(
          failureAt(FailureCode::declined, steps::kConfirm, "Update cancelled. Nothing was written to the dock."));
      return false;
    }
    announceFlash(c, image.bytes(), version, progress);
    return true;
  };
  out.step(steps::kReadVersion);
  const auto run = runDock(request, control);
  if (progress) progress->finish();
  if (endedBeforeFlash) return *endedBeforeFlash;
  if (!run.oldVersion) return failedBeforeVersion(run, end, out);
  if (run.rebooted) out.step(steps::kReboot);  // the run's last transfer
  UpdateOutcome outcome = outcomeOf(run);
  if (!options.noWait && run.rebooted) comeBack(session, device, known, outcome, out);
  end.outcome = outcomeText(outcome);
  end.newVersion = outcome.newVersion;
  return reportUpdateOutcome(outcome, out);
}

}  // namespace

ExitCode updateCommand(const CommandContext& c, const UpdateOptions& options) {
  auto& out = c.out;
  out.document()["file"] = options.file;
  out.document()["dry_run"] = options.dryRun;
  if (!options.yes && !options.dryRun && ::isatty(STDIN_FILENO) != 1) {
    return out.fail(failureAt(FailureCode::usage, steps::kArguments,
                              "There is no terminal to confirm the update on: add --yes to update without asking."));
  }
  RunEnd end;
  ExitCode status = ExitCode::Success;
  if (auto binData = loadCheckedFile(options.file, out, status, options.expectedSha256)) {
    const auto session = DeviceSession::start();
    const auto choice = chooseControllerFor(session, c.global, out);
    if (choice.device) {
      end.device = deviceText(*choice.device);
      out.document()["device"] = controllerJson(rowOf(*choice.device, std::nullopt));
      status = updateChosen(c, session, *choice.device, SharedImage(std::move(*binData)), options, end);
    } else {
      status = choice.problem;
    }
  }
  if (end.outcome.empty()) end.outcome = std::string(failureCodeName(out.failureCode().value_or(FailureCode::none)));
  endRun(end, out);
  return status;
}

}  // namespace korvane::cli
