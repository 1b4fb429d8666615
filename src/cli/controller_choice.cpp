/*
 * Turns a controller choice into the command's outcome. Each refusal is recorded in the Output
 * with a failure code and the step where it happened, and the exit code that out.fail gives back
 * is returned. chooseControllerFor picks the one controller for a single-dock command. chosenDocks
 * gathers the set for an update on several docks. When the only problem is that several
 * controllers are attached, they are listed in the document and as a table so the user can name
 * one.
 */
#include "cli/controller_choice.h"

#include <algorithm>

#include "cli/controller_report.h"
#include "cli/device_selection.h"
#include "log/console.h"
#include "update/update_texts.h"

namespace korvane::cli {
namespace {

namespace texts = update_texts;

// Replaces the document's "controllers" with a fresh array and prints one table row per opened
// controller. Each version is read now, so a dock another program holds shows as busy.
void listForChoice(const DeviceSession& session, Output& out) {
  auto& list = out.document()["controllers"] = nlohmann::json::array();
  out.line(controllerTableHeader());
  for (const auto& device : session.controllers()) {
    const auto row = rowOf(device, session.readVersion(device));
    list.push_back(controllerJson(row));
    out.line(controllerTableLine(row));
  }
}

// Keeps the failure code and the exit code in agreement: NoDock and Usage map back to their own
// codes, and any other exit code counts as failed.
FailureCode failureCodeOf(ExitCode problem) {
  if (problem == ExitCode::NoDock) return FailureCode::noDock;
  if (problem == ExitCode::Usage) return FailureCode::usage;
  return FailureCode::failed;
}

}  // namespace

ControllerChoice chooseControllerFor(const DeviceSession& session, const GlobalOptions& global, Output& out) {
  out.step(steps::kFindController);
  systemLog(texts::kLogCheckingDevice);
  auto choice = chooseController(session.controllers(), global.device);
  if (choice.device) return {choice.device, ExitCode::Success};
  // Usage here means several controllers and no --device, so the choices are shown before
  // refusing.
  if (choice.problem == ExitCode::Usage) {
    listForChoice(session, out);
    return {std::nullopt, out.fail(failureAt(FailureCode::usage, steps::kFindController, choice.message))};
  }
  systemLog(texts::kLogNoDock);
  // Any other miss becomes a permission failure with advice when controllers are attached but
  // could not be opened; otherwise it is reported as no dock.
  if (const auto unopened = session.unopenedControllers(); !unopened.empty()) {
    return {std::nullopt,
            out.fail(failureAt(FailureCode::permissionDenied, steps::kFindController, unopenedHelp(unopened)))};
  }
  return {std::nullopt, out.fail(failureAt(FailureCode::noDock, steps::kFindController, choice.message))};
}

// The docks the user chose: all attached ones, or those named by --device (each once).
std::optional<std::vector<USBDevice>> chosenDocks(const DeviceSession& session, const GlobalOptions& global,
                                                  const UpdateOptions& options, Output& out, ExitCode& problem) {
  const auto attached = session.controllers();
  // Checked before the bus, so a wrong command line is a usage error even with no dock attached.
  if (options.all && !global.devices.empty()) {
    problem = out.fail(failureAt(FailureCode::usage, steps::kArguments, "Give either --all or --device, not both."));
    return std::nullopt;
  }
  if (attached.empty()) {
    problem = out.fail(failureAt(FailureCode::noDock, steps::kFindController, update_texts::kNoDockTitle));
    return std::nullopt;
  }
  // With --all, the docks come in the location order of controllers().
  if (options.all) return attached;
  std::vector<USBDevice> chosen;
  // Each --device is resolved on its own, and the first that names nothing ends the choice, so an
  // update never starts on part of the named set.
  for (const auto& wanted : global.devices) {
    const auto choice = chooseController(attached, wanted);
    if (!choice.device) {
      problem = out.fail(failureAt(failureCodeOf(choice.problem), steps::kFindController, choice.message));
      return std::nullopt;
    }
    // Two names for one dock, such as its location and its serial number, add it only once; the
    // order of first naming is kept.
    const bool seen =
        std::any_of(chosen.begin(), chosen.end(), [&](const USBDevice& d) { return d.id == choice.device->id; });
    if (!seen) chosen.push_back(*choice.device);
  }
  return chosen;
}

}  // namespace korvane::cli
