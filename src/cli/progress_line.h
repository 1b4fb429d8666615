// Shows an update's progress on standard error. On a terminal: one status line redrawn in
// place with the percentage, the blocks sent of all blocks, the rate and the time left.
// Otherwise one plain line each time another 10 % is reached, so that logs of scripts and
// CI stay short and readable.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "cli/status_line.h"
#include "protocol/update_sequence.h"

namespace korvane::cli {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// "12 s", "3 min 05 s": how long the rest takes at the rate so far.
std::string durationText(double seconds);

class ProgressDisplay {
 public:
  ProgressDisplay(StatusLine& line, std::string fromVersion, std::size_t totalBlocks,
                  Clock clock = std::chrono::steady_clock::now);

  // Takes one report of the update sequence.
  void report(const ProgressReport& report);
  // Ends the status line so that later output starts on a line of its own.
  void finish();

 private:
  std::string text(int percent) const;
  std::string rateAndTimeLeft() const;

  StatusLine& line_;
  std::string fromVersion_;
  std::size_t totalBlocks_;
  Clock clock_;
  std::chrono::steady_clock::time_point started_;
  std::size_t blocksDone_ = 0;
  UpdateStage stage_ = UpdateStage::opening;
  int lastDecade_ = -1;
  int lastDrawnPercent_ = -1;
  std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace korvane::cli
