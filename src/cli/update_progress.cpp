/*
 * Sends an update's progress reports to the progress display on standard error, or, with
 * --json-lines, turns them into "step" and "progress" events through the output.
 */
#include "cli/update_progress.h"

#include <algorithm>
#include <cmath>

#include "cli/failure.h"

namespace korvane::cli {
UpdateProgress::UpdateProgress(Output& out, std::string fromVersion, std::size_t totalBlocks)
    : out_(out), totalBlocks_(totalBlocks) {
  if (!out.quiet() && !out.jsonLines()) display_.emplace(out.err(), std::move(fromVersion), totalBlocks);
}

void UpdateProgress::report(const ProgressReport& report) {
  if (display_) display_->report(report);
  if (!out_.jsonLines()) return;
  // The percent is truncated into 0..100, with NaN or infinity as 0: 42.9 gives 42 and 130 gives
  // 100.
  const int whole = std::isfinite(report.percent) ? static_cast<int>(std::clamp(report.percent, 0.0, 100.0)) : 0;
  emitEvents(report, whole);
}

void UpdateProgress::emitEvents(const ProgressReport& report, int percent) {
  // Blocks done never exceed the total shown.
  blocksDone_ = std::min(report.blocksDone, totalBlocks_);
  // The sign step goes out once, on the first signing report.
  if (report.stage == UpdateStage::signing && !signing_) {
    signing_ = true;
    out_.step(steps::kSign);
  }
  // lastPercent_ starts at -1, so the first report, even at 0 %, emits an event.
  if (percent <= lastPercent_) return;  // the events never go back
  lastPercent_ = percent;
  out_.event("progress", {{"percent", percent}, {"blocks_done", blocksDone_}, {"blocks_total", totalBlocks_}});
}

void UpdateProgress::finish() {
  if (display_) display_->finish();
}

}  // namespace korvane::cli
