/*
 * Runs the signed update and its reboot for the update command. flashAndReboot emits the "start"
 * event and the write step, then runs updateAndReboot with a progress callback, a sleep-inhibitor
 * factory and a RunControl watched by an InterruptGuard. It then reads the failure and the stop
 * signal into an UpdateOutcome. reportDryRun shows the plan and an estimate instead of writing.
 */
#include "cli/update_run.h"

#include <cstdio>

#include "cli/controller_report.h"
#include "cli/interrupt_guard.h"
#include "cli/update_progress.h"
#include "power/sleep_inhibitor.h"
#include "protocol/update_sequence.h"
#include "update/controller_steps.h"
#include "update/update_run.h"

namespace korvane::cli {
namespace {

// Twice the number of 64-byte blocks in a key block.
constexpr std::size_t kSignaturePieces = 2 * (kKeyBlockLength / kBlockLength);

// One decimal place: 2.345 gives "2.3 s".
std::string estimateText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

}  // namespace

UpdateOutcome flashAndReboot(const CommandContext& c, const ControllerLink& link, const Bytes& binData,
                             const std::string& fromVersion) {
  const auto plan = inspectBin(binData);
  c.out.event(
      "start",
      {{"file_length", binData.size()}, {"blocks_total", plan.blocks}, {"old_version", versionJson(fromVersion)}});
  c.out.step(steps::kWrite);
  // A second Ctrl-C or SIGTERM stops the update at the next transfer; the reboot still goes out.
  RunControl control;
  // The guard lives until the function returns, so stop requests during the whole run reach
  // `control`.
  const InterruptGuard guard(control);
  UpdateProgress progress(c.out, fromVersion, plan.blocks);
  UpdateOutcome outcome;
  outcome.oldVersion = fromVersion;
  // updateAndReboot gets the progress callback, a factory for the sleep inhibitor, and the control
  // it checks for stops.
  outcome.updated = updateAndReboot(
      link, binData, [&](const std::string& status, double percent) { progress.report(status, percent); },
      [] { return preventSleep("korvane-vad", "Updating the dock's firmware"); }, &control);
  // The display's line is ended before the reboot step is emitted, so the two do not mix on
  // standard error.
  progress.finish();
  c.out.step(steps::kReboot);  // sent by updateAndReboot whatever the outcome, as its last transfer
  // The control's failure is read only when the update failed.
  if (!outcome.updated) outcome.failure = control.failure();
  // rebooted, waited, cameBack and newVersion stay at their defaults here.
  outcome.stopSignal = InterruptGuard::stopSignal();
  return outcome;
}

ExitCode reportDryRun(const USBDevice& device, const std::string& version, const BinInspection& plan, Output& out) {
  // A lower bound: 2500 transfers at 1 ms each give 2.5 s.
  const double seconds = static_cast<double>(plan.transfers) * kFullSpeedTransferSeconds;
  // The outcome keys are set as for an update that never started, so the document has the same
  // shape as a real run's.
  out.document()["old_version"] = versionJson(version);
  out.document()["updated"] = false;
  out.document()["rebooted"] = false;
  out.document()["came_back"] = nullptr;
  out.document()["new_version"] = nullptr;
  out.document()["plan"] = {{"blocks", plan.blocks},
                            {"repeat_blocks", plan.repeatBlocks},
                            {"signature_pieces", kSignaturePieces},
                            {"transfers", plan.transfers},
                            {"estimated_seconds", seconds}};
  out.line("Dry run: only the version was read; nothing else was sent to the dock.");
  out.line("Controller:         " + deviceText(device) + ", version " + version);
  out.line("64-byte blocks:     " + std::to_string(plan.blocks) + " (" + std::to_string(plan.repeatBlocks) +
           " sent in the 4-byte repeat form)");
  out.line("Signature pieces:   " + std::to_string(kSignaturePieces) + ", then the reboot");
  out.line("Transfers:          " + std::to_string(plan.transfers) + " control transfers");
  out.line("Time at full speed: at least " + estimateText(seconds) + " (plus the controller's own work)");
  return ExitCode::Success;
}

}  // namespace korvane::cli
