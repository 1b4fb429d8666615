#include "cli/progress_line.h"

namespace korvane::cli {
namespace {

// Between two whole percents the terminal line is redrawn at most this often.
constexpr std::chrono::milliseconds kRedrawInterval{100};

}  // namespace

ProgressDisplay::ProgressDisplay(StatusLine& line, std::string fromVersion, std::size_t totalBlocks, Clock clock)
    : line_(line), meter_(std::move(fromVersion), totalBlocks, clock), clock_(std::move(clock)) {}

void ProgressDisplay::report(const ProgressReport& report) {
  const bool newStage = meter_.take(report);
  const int whole = meter_.percent();
  if (line_.terminal()) {
    const auto now = clock_();
    if (whole == lastDrawnPercent_ && !newStage && now - lastDrawn_ < kRedrawInterval) return;
    lastDrawnPercent_ = whole;
    lastDrawn_ = now;
    line_.show(meter_.text(line_.width() - 1));  // the last column stays free: no wrap
    return;
  }
  const int decade = whole / 10;
  if (decade <= lastDecade_ && !newStage) return;
  lastDecade_ = decade;
  line_.print(meter_.text());
}

void ProgressDisplay::finish() { line_.end(); }

}  // namespace korvane::cli
