#include "ui/progress_display.h"

#include <algorithm>
#include <cmath>

#include "update/update_state.h"

namespace korvane::ui {

int progressBarValue(double progress) {
  if (!(progress > 0.0)) return 0;  // also NaN
  return static_cast<int>(std::lround(std::min(progress, 100.0)));
}

bool ProgressReportFilter::changesDisplay(double progress) {
  // The version is the same for every report of a run, so the status line changes exactly
  // when its text without the version does.
  Shown next{progressBarValue(progress), progressStatusText({}, progress)};
  std::lock_guard lock(mutex_);
  if (lastShown_ == next) return false;
  lastShown_ = std::move(next);
  return true;
}

void ProgressReportFilter::forget() {
  std::lock_guard lock(mutex_);
  lastShown_.reset();
}

}  // namespace korvane::ui
