/*
 * Prints update progress on a stream. report() clamps the percentage and then either redraws a bar
 * in place on a terminal or prints statusLine() once per newly reached tens decade. finish() ends
 * the bar's line, and only when a bar was drawn.
 */
#include "cli/progress_display.h"

#include <algorithm>
#include <cmath>

#include "log/console.h"

namespace korvane::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr double kFinalizingFrom = 99.0;

int clampPercent(double percent) {
  // NaN or infinity becomes 0; other values are clamped and then truncated, so 99.9 becomes 99.
  if (!std::isfinite(percent)) return 0;
  return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

}  // namespace

ProgressDisplay::ProgressDisplay(std::FILE* stream, bool terminal, std::string fromVersion)
    : stream_(stream), terminal_(terminal), fromVersion_(std::move(fromVersion)) {}

std::string ProgressDisplay::statusLine(int percent) const {
  if (percent >= static_cast<int>(kFinalizingFrom)) return "Finalizing update...";
  return "Updating firmware from version: " + fromVersion_ + " (" + std::to_string(percent) + "%)";
}

void ProgressDisplay::report(const std::string& status, double percent) {
  const int whole = clampPercent(percent);
  if (terminal_) {
    drawBar(status, whole);
    return;
  }
  // The decade is the tens digit: 37 and then 42 give 3 and then 4. lastDecade_ starts at -1, so
  // the first report always prints, 100 prints once as decade 10, and a falling or repeated decade
  // prints nothing.
  const int decade = whole / 10;
  if (decade <= lastDecade_) return;
  lastDecade_ = decade;
  const std::string line = statusLine(whole) + "\n";
  flushConsole();
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fflush(stream_);
}

void ProgressDisplay::drawBar(const std::string& status, int percent) {
  // Example: 45% of 30 columns is 13 '#' and 17 '.'.
  const int filled = percent * kBarWidth / 100;
  std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] ";
  line += std::to_string(percent) + "% " + status;
  line += "\x1b[K";  // clear what a longer earlier status left behind
  if (barDrawn_ && line == lastBar_) return;  // the same bar again changes nothing on screen
  lastBar_ = line;
  flushConsole();
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fflush(stream_);
  barDrawn_ = true;
}

void ProgressDisplay::finish() {
  if (!barDrawn_) return;
  std::fputc('\n', stream_);
  std::fflush(stream_);
  barDrawn_ = false;
}

}  // namespace korvane::cli
