// What one dock's update has done so far, as the progress displays show it: the percent, the
// time left, what is being done, the blocks and the rate. The text puts the percent and the
// time left first and fits a width by leaving out the least needed fields (the percent is
// never left out), so that one style serves a single dock and several alike.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "protocol/update_sequence.h"

namespace korvane::cli {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// "12 s", "3 min 05 s": how long the rest takes at the rate so far.
std::string durationText(double seconds);

class ProgressMeter {
 public:
  ProgressMeter(std::string fromVersion, std::size_t totalBlocks, Clock clock = std::chrono::steady_clock::now);

  // Takes one report of the update sequence; true when it begins a later stage.
  bool take(const ProgressReport& report);

  int percent() const { return percent_; }
  // The fields that fit in `width` columns (no limit: every field).
  std::string text(std::size_t width = std::string::npos) const;

 private:
  // Blocks a second so far, once streaming has gone on long enough to measure it.
  std::optional<double> blocksPerSecond() const;
  std::string timeLeft() const;
  std::string rate() const;
  std::string doing() const;

  std::string fromVersion_;
  std::size_t totalBlocks_;
  Clock clock_;
  std::chrono::steady_clock::time_point started_;
  std::size_t blocksDone_ = 0;
  UpdateStage stage_ = UpdateStage::opening;
  int percent_ = 0;
};

}  // namespace korvane::cli
