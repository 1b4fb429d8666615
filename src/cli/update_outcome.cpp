/*
 * Turns the result of an update run into what the command reports. It first fills the output
 * document with the old version, the update and reboot flags, and the reboot-wait results; JSON
 * null stands for "not known". It then either prints the success title and the version lines, or
 * builds a Failure with a composed message and hands it to the output with an exit code. failureOf
 * maps the run's RunFailure to the document's Failure form, and outcomeText uses it for a one-line
 * summary.
 */
#include "cli/update_outcome.h"

#include <csignal>

#include "cli/controller_report.h"
#include "update/failure_text.h"
#include "update/update_texts.h"

namespace korvane::cli {
namespace {

namespace texts = update_texts;

// The text is taken by value, so the instruction is appended to this copy, which is then returned.
std::string withPowerCycle(std::string text) { return text.append(texts::kPowerCycleInstruction); }

void fillDocument(const UpdateOutcome& outcome, Output& out) {
  auto& doc = out.document();
  doc["old_version"] = versionJson(outcome.oldVersion);
  doc["updated"] = outcome.updated;
  doc["rebooted"] = outcome.rebooted;
  // Null when there was no wait, so "did not wait" reads differently from "did not come back"
  // (false).
  doc["came_back"] = outcome.waited ? nlohmann::json(outcome.cameBack) : nlohmann::json(nullptr);
  doc["new_version"] = outcome.newVersion ? nlohmann::json(versionJson(*outcome.newVersion)) : nlohmann::json(nullptr);
}

// What the controller did after its reboot, for people.
std::string afterReboot(const UpdateOutcome& outcome) {
  // The checks go from least known to most known; every case short of a readable new version ends
  // with the power-cycle instruction.
  if (!outcome.waited) return withPowerCycle("The controller was rebooted. ");
  if (!outcome.cameBack) {
    // With kComeBackTimeout at 15 this reads "did not come back within 15 s. ".
    return withPowerCycle("The controller did not come back within " + std::to_string(kComeBackTimeout.count()) +
                          " s. ");
  }
  if (!outcome.newVersion) return withPowerCycle("The controller came back but its version could not be read. ");
  // Reached only when the controller was awaited, came back and gave its version.
  return "Old version: " + outcome.oldVersion + "\nNew version: " + *outcome.newVersion;
}

// Which firmware the dock runs after a failed update: the version it came back with, or after a
// stop, its old one (a new image is only taken once its signature has been checked).
std::string runningVersionText(const UpdateOutcome& outcome) {
  if (outcome.newVersion) return "\nThe dock is running version " + *outcome.newVersion + ".";
  // Only a stop keeps the old image, and only a known old version is named; otherwise the empty
  // result adds nothing to the message.
  if (outcome.failure.code == FailureCode::interrupted && !outcome.oldVersion.empty()) {
    return "\nThe dock still runs its old firmware, version " + outcome.oldVersion + ".";
  }
  return {};
}

ExitCode exitStatusOf(const UpdateOutcome& outcome) {
  // Every code except interrupted goes through failureOf, so a run that failed with code none
  // exits as failed.
  if (outcome.failure.code != FailureCode::interrupted) return exitCodeFor(failureOf(outcome.failure).code);
  // SIGTERM gives Terminated; any other value, including 0, gives Interrupted.
  return outcome.stopSignal == SIGTERM ? ExitCode::Terminated : ExitCode::Interrupted;
}

}  // namespace

Failure failureOf(const RunFailure& run) {
  Failure failure;
  // A failed run whose code stayed none is reported as failed.
  failure.code = run.code == FailureCode::none ? FailureCode::failed : run.code;
  // Only the SFWs task belongs to the sign step; every other task, including none at all, is put
  // under write.
  failure.step = run.task == "SFWs" ? steps::kSign : steps::kWrite;
  // An empty task leaves the field unset rather than naming an empty task.
  if (!run.task.empty()) failure.task = run.task;
  failure.block = run.block;
  failure.result = run.resultCode;
  return failure;
}

std::string outcomeText(const UpdateOutcome& outcome) {
  if (outcome.updated) return "success";
  const auto f = failureOf(outcome.failure);
  std::string text(failureCodeName(f.code));
  if (f.task) text += " at " + *f.task;
  if (f.result) text += ", result " + jsonHex(*f.result, 1);
  return text;
}

ExitCode reportUpdateOutcome(const UpdateOutcome& outcome, Output& out) {
  fillDocument(outcome, out);
  if (!outcome.updated) {
    const std::string running = runningVersionText(outcome);
    auto failure = failureOf(outcome.failure);
    const std::string reason = failureReasonText(outcome.failure);
    // The reason line is added only when there is one; `running` carries its own leading newline.
    failure.message = std::string(texts::kUpdateFailedTitle) + "\n" + texts::kUpdateFailedMessage +
                      (reason.empty() ? "" : "\n" + reason) + running;
    return out.fail(std::move(failure), exitStatusOf(outcome));
  }
  out.line(texts::kSuccessTitle);
  out.line(afterReboot(outcome));
  return ExitCode::Success;
}

}  // namespace korvane::cli
