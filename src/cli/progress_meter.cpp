/*
 * Turns update-sequence reports into one progress text. take() stores the clamped percent, the
 * block count and the furthest stage reached, and reports when a later stage begins. text() builds
 * the fields from that state and the clock, and fits them to a width. The rate and the time left
 * both come from blocks done since construction divided by elapsed time, and they only appear
 * while streaming.
 */
#include "cli/progress_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace korvane::cli {
namespace {

// Rate in bytes is blocks a second times this block size.
constexpr double kBlockBytes = 64.0;
// Rates measured over less than this are noise: no rate or time left is shown yet.
constexpr double kShortestMeasure = 0.5;
constexpr std::string_view kGap = "  ";

int clampPercent(double percent) {
  if (!std::isfinite(percent)) return 0;
  return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

std::string rateText(double bytesPerSecond) {
  char text[32];
  // From 1024 B/s up the rate is shown in KiB with one decimal, below that in whole bytes.
  if (bytesPerSecond >= 1024.0) {
    std::snprintf(text, sizeof text, "%.1f KiB/s", bytesPerSecond / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
  }
  return text;
}

}  // namespace

std::string durationText(double seconds) {
  // Negative values count as 0 and parts of a second round up: 184.2 becomes 185, which is "3 min
  // 05 s".
  const auto whole = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
  if (whole < 60) return std::to_string(whole) + " s";
  char text[32];
  std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
  return text;
}

ProgressMeter::ProgressMeter(std::string fromVersion, std::size_t totalBlocks, Clock clock)
    : fromVersion_(std::move(fromVersion)), totalBlocks_(totalBlocks), clock_(std::move(clock)), started_(clock_()) {}

bool ProgressMeter::take(const ProgressReport& report) {
  percent_ = clampPercent(report.percent);
  // Clamped so that totalBlocks_ - blocksDone_ in timeLeft() never wraps below zero.
  blocksDone_ = std::min(report.blocksDone, totalBlocks_);
  // Opening and streaming read alike: "block N of M".
  const auto stage = report.stage == UpdateStage::opening ? UpdateStage::streaming : report.stage;
  // Because opening is folded into streaming, stage_ is opening only before the first report. The
  // first report therefore never counts as a new stage, and the stage never moves backwards.
  const bool later = stage > stage_ && stage_ != UpdateStage::opening;
  if (stage > stage_) stage_ = stage;
  return later;
}

std::optional<double> ProgressMeter::blocksPerSecond() const {
  const double seconds = std::chrono::duration<double>(clock_() - started_).count();
  // No rate before streaming, with no blocks yet, or within the first half second; timeLeft() and
  // rate() then return empty text.
  if (stage_ != UpdateStage::streaming || blocksDone_ == 0 || seconds < kShortestMeasure) return std::nullopt;
  return static_cast<double>(blocksDone_) / seconds;
}

std::string ProgressMeter::timeLeft() const {
  const auto speed = blocksPerSecond();
  if (!speed) return {};
  return durationText(static_cast<double>(totalBlocks_ - blocksDone_) / *speed) + " left";
}

std::string ProgressMeter::rate() const {
  const auto speed = blocksPerSecond();
  if (!speed) return {};
  return rateText(*speed * kBlockBytes);
}

std::string ProgressMeter::doing() const {
  if (stage_ == UpdateStage::done) return "Firmware and signature sent";
  if (stage_ == UpdateStage::signing) return "Finalizing update... (signature check)";
  return "Updating firmware from version: " + fromVersion_;
}

std::string ProgressMeter::text(std::size_t width) const {
  // In the order shown; each is taken, most needed first, while it still fits.
  const std::string blocks = stage_ == UpdateStage::streaming
                                 ? "block " + std::to_string(blocksDone_) + " of " + std::to_string(totalBlocks_)
                                 : std::string();
  const std::vector<std::string> fields{std::to_string(percent_) + "%", timeLeft(), doing(), blocks, rate()};
  std::vector<bool> taken(fields.size(), false);
  std::size_t used = fields[0].size();
  taken[0] = true;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    // Fields are tried in order and the percent is always kept. With width 40, "45%" (3) plus "12
    // s left" reaches 14; the 35-character version text would reach 51 and is skipped; "block 90
    // of 200" fits at 31; "5.6 KiB/s" would reach 42 and is skipped. A shorter field can still fit
    // after a longer one was skipped.
    if (fields[i].empty() || used + kGap.size() + fields[i].size() > width) continue;
    used += kGap.size() + fields[i].size();
    taken[i] = true;
  }
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!taken[i]) continue;
    if (!line.empty()) line += kGap;
    line += fields[i];
  }
  return line;
}

}  // namespace korvane::cli
