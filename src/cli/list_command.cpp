// korvane-vad list: every attached controller with its location, IDs, name and version,
// and whether the dock shows up in the hardware report.
#include <vector>

#include "cli/commands.h"
#include "cli/controller_report.h"
#include "cli/device_session.h"
#include "log/plain_text.h"
#include "update/dock_lock.h"
#include "update/find_item.h"
#include "update/system_profile.h"
#include "update/update_texts.h"
#include "usb/ids.h"

namespace korvane::cli {
namespace {

bool dockInHardwareReport() {
  const auto report = runSystemProfile();
  return report && findItemFromDict(*report, {{"vendor_id_key", dockVendorIDText}}).has_value();
}

std::vector<ControllerRow> collectRows(const DeviceSession& session, const std::vector<AttachedController>& unopened) {
  std::vector<ControllerRow> rows;
  for (const auto& device : session.controllers()) rows.push_back(rowOf(device, session.readVersion(device)));
  for (const auto& controller : unopened) rows.push_back(rowOf(controller));
  return rows;
}

void printRows(const std::vector<ControllerRow>& rows, bool inReport, Output& out) {
  auto& list = out.document()["controllers"] = nlohmann::json::array();
  for (const auto& row : rows) list.push_back(controllerJson(row));
  out.document()["dock_in_hardware_report"] = inReport;
  if (!rows.empty()) {
    out.line(controllerTableHeader());
    for (const auto& row : rows) out.line(controllerTableLine(row));
  }
  out.line(std::string("Dock found in the hardware report: ") + (inReport ? "yes" : "no"));
}

}  // namespace

ExitCode listCommand(const GlobalOptions&, Output& out) {
  out.step(steps::kFindController);
  const auto session = DeviceSession::start();
  const auto unopened = session.unopenedControllers();
  const auto rows = collectRows(session, unopened);
  printRows(rows, dockInHardwareReport(), out);
  // An empty bus is a list like any other (exit 0), as listing tools do: scripts under set -e
  // go on. The note says so on the terminal; the JSON's list is empty.
  if (rows.empty()) {
    out.note(update_texts::kNoDockTitle);
    return ExitCode::Success;
  }
  if (!unopened.empty()) {
    return out.fail(failureAt(FailureCode::permissionDenied, steps::kFindController, unopenedHelp(unopened)));
  }
  for (const auto& row : rows) {
    if (row.heldBy) out.note(oneLineText(row.location) + ": " + dockBusyText(*row.heldBy));
  }
  for (const auto& row : rows) {
    if (!row.version && !row.heldBy) {
      return out.fail(failureAt(FailureCode::noReply, steps::kReadVersion, update_texts::kVersionFailedTitle));
    }
  }
  return ExitCode::Success;
}

}  // namespace korvane::cli
