// korvane-vad update FILE --all (or --device given several times): every chosen dock at
// once, one worker and one controller link each. The progress shows per dock
// (cli/dock_progress_lines.h); the end is a summary table (location, serial, old and new version, outcome), or
// one JSON document with a result per dock. The exit status is 1 when any dock failed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <set>

#include "cli/checked_file.h"
#include "cli/commands.h"
#include "cli/controller_choice.h"
#include "cli/controller_report.h"
#include "cli/device_selection.h"
#include "cli/device_session.h"
#include "cli/dock_progress_lines.h"
#include "cli/failure.h"
#include "cli/interrupt_guard.h"
#include "cli/update_outcome.h"
#include "log/console.h"
#include "log/plain_text.h"
#include "power/sleep_inhibitor.h"
#include "update/parallel_runs.h"
#include "update/update_texts.h"

namespace korvane::cli {
namespace {

constexpr std::chrono::milliseconds kAllDocksRedrawInterval{100};

bool confirmedForAll(const std::vector<USBDevice>& docks, const std::string& path, Output& out) {
  out.note("Update these " + std::to_string(docks.size()) + " docks' controllers with " + oneLineText(path) + "?");
  for (const auto& dock : docks) out.note("  " + oneLineText(dockLabel(dock)));
  out.note("Do not unplug the docks or let the computer sleep while they update.");
  out.prompt("Continue? [y/N] ");
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

// Runs every dock's update while showing progress; a second Ctrl-C or SIGTERM stops them all.
std::vector<DockRunResult> runAll(const DeviceSession& session, const std::vector<USBDevice>& docks, SharedImage image,
                                  Output& out) {
  const auto awake = preventSleep("korvane-vad", "Updating the docks' firmware");
  RunControl stopAll;
  const InterruptGuard guard(stopAll);
  ParallelRuns runs(session.driver(), docks, std::move(image));
  std::vector<std::string> labels;
  labels.reserve(docks.size());
  for (const auto& dock : docks) labels.push_back(dockLabel(dock));
  DockProgressLines lines(std::move(labels), out);
  runs.start();
  int stopsPassedOn = 0;  // each request is passed on once: the first stops at a task boundary, the next at once
  while (!runs.waitFor(kAllDocksRedrawInterval)) {
    stopAll.setStopBoundSeconds(runs.stopBoundSeconds());  // what the stop line on the console says
    const int asked = stopAll.stopAtOnce() ? 2 : stopAll.stopRequested() ? 1 : 0;
    for (; stopsPassedOn < asked; ++stopsPassedOn) runs.requestStop();
    lines.update(runs);
  }
  lines.update(runs);
  return runs.results();
}

// The rebooted dock's new version: read once it is back as a new attachment at its place.
std::optional<std::string> versionAfterReboot(const DeviceSession& session, const USBDevice& before,
                                              const std::set<std::uint64_t>& known,
                                              std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (before.location.empty() || left.count() <= 0) return std::nullopt;
  const auto back =
      session.waitFor([&](const USBDevice& d) { return !known.contains(d.id) && d.location == before.location; }, left);
  if (!back) return std::nullopt;
  return session.readVersion(*back).version;
}

std::string outcomeText(const DockRunResult& result) {
  if (result.updated) return "updated";
  return "FAILED (" + std::string(failureCodeName(result.failure.code)) + "): " + result.message;
}

std::string orDash(const std::optional<std::string>& text) { return text && !text->empty() ? oneLineText(*text) : "-"; }

void printSummary(const std::vector<DockRunResult>& results, const std::vector<std::optional<std::string>>& newVersions,
                  Output& out) {
  char line[256];
  std::snprintf(line, sizeof line, "%-16s %-18s %-5s %-5s %s", "LOCATION", "SERIAL", "OLD", "NEW", "OUTCOME");
  out.line(line);
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto& r = results[i];
    std::snprintf(line, sizeof line, "%-16s %-18s %-5s %-5s ", oneLineText(dockLabel(r.device)).c_str(),
                  orDash(r.device.serial).c_str(), orDash(r.oldVersion).c_str(), orDash(newVersions[i]).c_str());
    out.line(std::string(line) + outcomeText(r));
  }
}

nlohmann::json dockJson(const DockRunResult& r, const std::optional<std::string>& newVersion) {
  nlohmann::json dock = {
      {"location", r.device.location},
      {"id", deviceIdText(r.device.id)},
      {"serial", r.device.serial.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.device.serial)},
      {"old_version", r.oldVersion ? nlohmann::json(versionJson(*r.oldVersion)) : nlohmann::json(nullptr)},
      {"new_version", newVersion ? nlohmann::json(versionJson(*newVersion)) : nlohmann::json(nullptr)},
      {"updated", r.updated},
      {"ok", r.updated}};
  if (!r.updated) {
    auto failure = failureOf(r.failure);
    failure.message = r.message;
    dock["error"] = failureJson(failure);
  }
  return dock;
}

}  // namespace

ExitCode updateSeveralCommand(const CommandContext& c, const UpdateOptions& options) {
  const auto& global = c.global;
  auto& out = c.out;
  out.document()["file"] = options.file;
  if (options.dryRun) {
    return out.fail(failureAt(FailureCode::usage, steps::kArguments, "--dry-run works on one dock at a time."));
  }
  if (!options.yes && ::isatty(STDIN_FILENO) != 1) {
    return out.fail(failureAt(FailureCode::usage, steps::kArguments,
                              "There is no terminal to confirm the update on: add --yes to update without asking."));
  }
  ExitCode problem = ExitCode::Success;
  auto binData = loadCheckedFile(options.file, out, problem, options.expectedSha256);
  if (!binData) return problem;
  const auto session = DeviceSession::start();
  systemLog(update_texts::kLogCheckingDevice);
  auto docks = chosenDocks(session, global, options, out, problem);
  if (!docks) return problem;
  if (options.onlyLocations) {
    std::erase_if(*docks, [&](const USBDevice& d) {
      return std::find(options.onlyLocations->begin(), options.onlyLocations->end(), d.location) ==
             options.onlyLocations->end();
    });
    if (docks->empty()) {
      return out.fail(failureAt(FailureCode::noDock, steps::kFindController,
                                "The docks to update are no longer attached. Nothing was sent."));
    }
  }
  if (!options.yes && !confirmedForAll(*docks, options.file, out)) {
    return out.fail(
        failureAt(FailureCode::declined, steps::kConfirm, "Update cancelled. Nothing was written to the docks."));
  }
  std::set<std::uint64_t> known;
  for (const auto& device : session.controllers()) known.insert(device.id);
  const auto results = runAll(session, *docks, SharedImage(std::move(*binData)), out);
  const auto deadline = std::chrono::steady_clock::now() + kComeBackTimeout;
  std::vector<std::optional<std::string>> newVersions(results.size());
  // Docks found up to date before the run (update --latest) are listed already.
  auto& list = out.document()["docks"];
  if (!list.is_array()) list = nlohmann::json::array();
  std::size_t failed = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Only a dock that was rebooted comes back as a new attachment.
    if (!options.noWait && results[i].rebooted)
      newVersions[i] = versionAfterReboot(session, results[i].device, known, deadline);
    if (!results[i].updated) ++failed;
    list.push_back(dockJson(results[i], newVersions[i]));
  }
  printSummary(results, newVersions, out);
  if (failed == 0) return ExitCode::Success;
  const auto failure =
      failureAt(FailureCode::failed, steps::kWrite,
                std::to_string(failed) + " of " + std::to_string(results.size()) + " docks failed to update.");
  // Stopped by a signal: 130 or 143, as a single update.
  if (const int signal = InterruptGuard::stopSignal(); signal != 0) {
    return out.fail(failure, signal == SIGTERM ? ExitCode::Terminated : ExitCode::Interrupted);
  }
  return out.fail(failure);
}

}  // namespace korvane::cli
