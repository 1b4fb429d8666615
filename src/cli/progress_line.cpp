#include "cli/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvane::cli {
namespace {

constexpr double kBlockBytes = 64.0;
// Rates measured over less than this are noise: no rate or time left is shown yet.
constexpr double kShortestMeasure = 0.5;
// Between two whole percents the terminal line is redrawn at most this often.
constexpr std::chrono::milliseconds kRedrawInterval{100};

int clampPercent(double percent) {
  if (!std::isfinite(percent)) return 0;
  return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

std::string rateText(double bytesPerSecond) {
  char text[32];
  if (bytesPerSecond >= 1024.0) {
    std::snprintf(text, sizeof text, "%.1f KiB/s", bytesPerSecond / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
  }
  return text;
}

}  // namespace

std::string durationText(double seconds) {
  const auto whole = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
  if (whole < 60) return std::to_string(whole) + " s";
  char text[32];
  std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
  return text;
}

ProgressDisplay::ProgressDisplay(StatusLine& line, std::string fromVersion, std::size_t totalBlocks, Clock clock)
    : line_(line),
      fromVersion_(std::move(fromVersion)),
      totalBlocks_(totalBlocks),
      clock_(std::move(clock)),
      started_(clock_()) {}

std::string ProgressDisplay::rateAndTimeLeft() const {
  const double seconds = std::chrono::duration<double>(clock_() - started_).count();
  if (blocksDone_ == 0 || seconds < kShortestMeasure) return {};
  const double blocksPerSecond = static_cast<double>(blocksDone_) / seconds;
  const double left = static_cast<double>(totalBlocks_ - std::min(totalBlocks_, blocksDone_)) / blocksPerSecond;
  return ", " + rateText(blocksPerSecond * kBlockBytes) + ", " + durationText(left) + " left";
}

std::string ProgressDisplay::text(int percent) const {
  if (stage_ == UpdateStage::done) return "Firmware and signature sent (100%)";
  if (stage_ == UpdateStage::signing) return "Finalizing update... (" + std::to_string(percent) + "%, signature check)";
  return "Updating firmware from version: " + fromVersion_ + " (" + std::to_string(percent) + "%, block " +
         std::to_string(blocksDone_) + " of " + std::to_string(totalBlocks_) + rateAndTimeLeft() + ")";
}

void ProgressDisplay::report(const ProgressReport& report) {
  const int whole = clampPercent(report.percent);
  blocksDone_ = std::min(report.blocksDone, totalBlocks_);
  // Opening and streaming read alike: "block N of M".
  const auto stage = report.stage == UpdateStage::opening ? UpdateStage::streaming : report.stage;
  const bool newStage = stage > stage_ && stage_ != UpdateStage::opening;
  if (stage > stage_) stage_ = stage;
  if (line_.terminal()) {
    const auto now = clock_();
    if (whole == lastDrawnPercent_ && !newStage && now - lastDrawn_ < kRedrawInterval) return;
    lastDrawnPercent_ = whole;
    lastDrawn_ = now;
    line_.show(text(whole));
    return;
  }
  const int decade = whole / 10;
  if (decade <= lastDecade_ && !newStage) return;
  lastDecade_ = decade;
  line_.print(text(whole));
}

void ProgressDisplay::finish() { line_.end(); }

}  // namespace korvane::cli
