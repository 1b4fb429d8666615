/*
 * Reports the start of the writing and the dry run. announceFlash emits the "start" event and the
 * write step and creates the caller's progress object from the file's block count. reportDryRun
 * fills the same document keys as a real run, adds the plan, and prints its counts and a time
 * estimate.
 */
#include "cli/update_report.h"

#include <cstdio>

#include "cli/controller_report.h"
#include "cli/update_progress.h"
#include "protocol/update_sequence.h"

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

void announceFlash(const CommandContext& c, const Bytes& binData, const std::string& fromVersion,
                   std::optional<UpdateProgress>& progress) {
  // The same block count feeds the "start" event and the progress total, so blocks_total agrees
  // across events.
  const auto plan = inspectBin(binData);
  c.out.event(
      "start",
      {{"file_length", binData.size()}, {"blocks_total", plan.blocks}, {"old_version", versionJson(fromVersion)}});
  c.out.step(steps::kWrite);
  // The progress object is built inside the caller's optional, replacing any earlier one; the
  // caller reports into it and finishes it.
  progress.emplace(c.out, fromVersion, plan.blocks);
}

ExitCode reportDryRun(const USBDevice& device, const std::string& version, const BinInspection& plan, Output& out) {
  // A lower bound: 2500 transfers at 1 ms each give 2.5 s.
  const double seconds = static_cast<double>(plan.transfers) * kFullSpeedTransferSeconds;
  // The outcome keys are set as for an update that never started, with came_back and new_version
  // null, so the document has the same shape as a real run's.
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
