#include "cli/update_progress.h"

#include <algorithm>
#include <cmath>

#include "cli/failure.h"

namespace korvane::cli {
UpdateProgress::UpdateProgress(Output& out, std::string fromVersion, std::size_t totalBlocks)
    : out_(out), totalBlocks_(totalBlocks) {
  if (!out.quiet() && !out.jsonLines()) display_.emplace(out.err(), std::move(fromVersion), totalBlocks);
}

void UpdateProgress::report(const std::string& status, double percent) {
  if (display_) display_->report(status, percent);
  if (!out_.jsonLines()) return;
  const int whole = std::isfinite(percent) ? static_cast<int>(std::clamp(percent, 0.0, 100.0)) : 0;
  emitEvents(status, whole);
}

void UpdateProgress::emitEvents(const std::string& status, int percent) {
  if (const auto chunk = chunkIndex(status)) blocksDone_ = std::min(*chunk, totalBlocks_);
  if (stageOf(status) != UpdateStage::streaming) blocksDone_ = totalBlocks_;
  if (stageOf(status) == UpdateStage::signing && !signing_) {
    signing_ = true;
    out_.step(steps::kSign);
  }
  if (percent <= lastPercent_) return;  // the events never go back
  lastPercent_ = percent;
  out_.event("progress", {{"percent", percent}, {"blocks_done", blocksDone_}, {"blocks_total", totalBlocks_}});
}

void UpdateProgress::finish() {
  if (display_) display_->finish();
}

}  // namespace korvane::cli
