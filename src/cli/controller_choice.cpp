#include "cli/controller_choice.h"

#include "cli/controller_report.h"
#include "cli/device_selection.h"
#include "log/console.h"
#include "update/update_texts.h"

namespace korvane::cli {
namespace {

namespace texts = update_texts;

void listForChoice(const DeviceSession& session, Output& out) {
  auto& list = out.document()["controllers"] = nlohmann::json::array();
  out.line(controllerTableHeader());
  for (const auto& device : session.controllers()) {
    const auto row = rowOf(device, session.readVersion(device));
    list.push_back(controllerJson(row));
    out.line(controllerTableLine(row));
  }
}

}  // namespace

ControllerChoice chooseControllerFor(const DeviceSession& session, const GlobalOptions& global, Output& out) {
  systemLog(texts::kLogCheckingDevice);
  auto choice = chooseController(session.controllers(), global.device);
  if (choice.device) return {choice.device, ExitCode::Success};
  if (choice.problem == ExitCode::Usage) {
    listForChoice(session, out);
    return {std::nullopt, out.fail(ExitCode::Usage, choice.message)};
  }
  systemLog(texts::kLogNoDock);
  if (const auto unopened = session.unopenedControllers(); !unopened.empty()) {
    return {std::nullopt, out.fail(ExitCode::Failed, FailureCode::permissionDenied, unopenedHelp(unopened))};
  }
  return {std::nullopt, out.fail(choice.problem, choice.message)};
}

}  // namespace korvane::cli
