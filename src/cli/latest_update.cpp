// korvane-vad update --latest: for each chosen dock, the newest firmware in the catalog that
// is newer than the dock's own (older with --allow-older, the same with --reinstall). A dock
// already up to date is a success with nothing downloaded, so a daily fleet job stays green.
// The firmware is downloaded once, checked and cached, then the usual update runs with it.
#include <unistd.h>

#include <algorithm>

#include "catalog/latest_choice.h"
#include "cli/catalog_access.h"
#include "cli/commands.h"
#include "cli/controller_choice.h"
#include "cli/controller_report.h"
#include "cli/device_selection.h"
#include "log/plain_text.h"
#include "update/parallel_runs.h"

namespace korvane::cli {
namespace {

struct DockPlan {
  std::vector<USBDevice> toUpdate;
  std::vector<std::pair<USBDevice, std::string>> upToDate;  // with the version it runs
  const CatalogEntry* entry = nullptr;                      // the newest entry for the docks
};

bool several(const CommandContext& c, const UpdateOptions& options) {
  return options.all || c.global.devices.size() > 1;
}

std::optional<std::vector<USBDevice>> docksOf(const CommandContext& c, const DeviceSession& session,
                                              const UpdateOptions& options, ExitCode& problem) {
  if (several(c, options)) return chosenDocks(session, c.global, options, c.out, problem);
  const auto choice = chooseControllerFor(session, c.global, c.out);
  problem = choice.problem;
  if (!choice.device) return std::nullopt;
  return std::vector<USBDevice>{*choice.device};
}

// One dock's verdict, or nothing with the failure recorded: a dock whose version cannot be read
// is not updated (the rule "only when newer" needs it), nor one the catalog has nothing for.
std::optional<LatestChoice> choiceFor(const CommandContext& c, const Catalog& catalog, const USBDevice& dock,
                                      const std::optional<std::string>& version, LatestRules rules, ExitCode& problem) {
  const auto number = version ? parseVersionText(*version) : std::nullopt;
  if (!number) {
    problem = c.out.fail(failureAt(FailureCode::noReply, steps::kReadVersion,
                                   "The version of the dock at " + oneLineText(dockLabel(dock)) +
                                       " could not be read, so the newest firmware cannot be chosen for it. "
                                       "Nothing was downloaded or sent."));
    return std::nullopt;
  }
  const auto choice = chooseLatest(catalog, UsbId{dock.vendorId, dock.productId}, *number, rules);
  if (choice.entry == nullptr) {
    problem =
        c.out.fail(failureAt(FailureCode::noFirmware, steps::kCatalog,
                             "The catalog has no firmware for the dock at " + oneLineText(dockLabel(dock)) + "."));
    return std::nullopt;
  }
  return choice;
}

// Reads each dock's version and sorts the docks into those the firmware goes to and those
// already up to date. All the docks of one run take one firmware: docks whose IDs call for
// different entries are updated one at a time.
std::optional<DockPlan> planDocks(const CommandContext& c, const Catalog& catalog, const UpdateOptions& options,
                                  ExitCode& problem) {
  const auto session = DeviceSession::start();
  const auto docks = docksOf(c, session, options, problem);
  if (!docks) return std::nullopt;
  DockPlan plan;
  for (const auto& dock : *docks) {
    c.out.step(steps::kReadVersion);
    const auto version = session.readVersion(dock).version;
    const auto choice = choiceFor(c, catalog, dock, version, {options.allowOlder, options.reinstall}, problem);
    if (!choice) return std::nullopt;
    if (plan.entry != nullptr && plan.entry != choice->entry) {
      problem = c.out.fail(failureAt(FailureCode::usage, steps::kArguments,
                                     "These docks need different firmware from the catalog: update them one at a "
                                     "time with --device."));
      return std::nullopt;
    }
    plan.entry = choice->entry;
    if (choice->verdict == LatestVerdict::upToDate) {
      plan.upToDate.emplace_back(dock, *version);
    } else {
      plan.toUpdate.push_back(dock);
    }
  }
  return plan;
}

nlohmann::json upToDateJson(const USBDevice& dock, const std::string& version) {
  return {{"location", dock.location},
          {"id", deviceIdText(dock.id)},
          {"serial", dock.serial.empty() ? nlohmann::json(nullptr) : nlohmann::json(dock.serial)},
          {"old_version", versionJson(version)},
          {"new_version", versionJson(version)},
          {"updated", false},
          {"up_to_date", true},
          {"ok", true}};
}

// A single dock's document names the dock and its version, as an update's does.
void recordSingleDock(const USBDevice& dock, const std::string& version, Output& out) {
  out.document()["device"] = controllerJson(rowOf(dock, std::optional<std::string>(version)));
  out.document()["old_version"] = versionJson(version);
  out.document()["updated"] = false;
  out.document()["rebooted"] = false;
}

void reportUpToDate(const DockPlan& plan, bool manyDocks, Output& out) {
  for (const auto& [dock, version] : plan.upToDate) {
    out.line("The dock at " + oneLineText(dockLabel(dock)) + " runs " + version +
             "; the catalog's newest firmware for it is " + versionDigits(plan.entry->version) + ": nothing to do.");
    if (manyDocks) {
      out.document()["docks"].push_back(upToDateJson(dock, version));
    } else {
      recordSingleDock(dock, version, out);
    }
  }
}

std::vector<std::string> locationsOf(const std::vector<USBDevice>& docks) {
  std::vector<std::string> locations;
  locations.reserve(docks.size());
  for (const auto& dock : docks) locations.push_back(dock.location);
  return locations;
}

}  // namespace

ExitCode updateLatestCommand(const CommandContext& c, UpdateOptions options) {
  auto& out = c.out;
  out.document()["dry_run"] = options.dryRun;
  // Asked before anything is downloaded, as the update itself would ask.
  if (!options.yes && !options.dryRun && ::isatty(STDIN_FILENO) != 1) {
    return out.fail(failureAt(FailureCode::usage, steps::kArguments,
                              "There is no terminal to confirm the update on: add --yes to update without asking."));
  }
  ExitCode problem = ExitCode::Success;
  const auto catalog = openCatalog(c.global, out, problem);
  if (!catalog) return problem;
  const auto plan = planDocks(c, catalog->loaded.catalog, options, problem);
  if (!plan) return problem;
  const bool manyDocks = several(c, options);
  if (manyDocks) out.document()["docks"] = nlohmann::json::array();
  out.document()["latest"] = latestJson(*catalog, *plan->entry);
  out.document()["up_to_date"] = plan->toUpdate.empty();
  reportUpToDate(*plan, manyDocks, out);
  if (plan->toUpdate.empty()) return ExitCode::Success;
  const auto firmware = fetchFirmware(*catalog, *plan->entry, out, problem);
  if (!firmware) return problem;
  out.document()["latest"]["downloaded"] = !firmware->fromCache;
  options.file = firmware->path.string();
  options.targetVersion = versionDigits(plan->entry->version);
  options.expectedSha256 = plan->entry->sha256;
  if (!manyDocks) return updateCommand(c, options);
  options.onlyLocations = locationsOf(plan->toUpdate);
  return updateSeveralCommand(c, options);
}

}  // namespace korvane::cli
