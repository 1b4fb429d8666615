// Shows an update's progress on standard error. On a terminal: one status line redrawn in
// place (the percent, the time left, what is being done, the blocks, the rate: as many as fit
// the terminal's width). Otherwise one plain line with every field each time another 10 % is
// reached, so that logs of scripts and CI stay short and readable.
#pragma once

#include <chrono>
#include <string>

#include "cli/progress_meter.h"
#include "cli/status_line.h"
#include "protocol/update_sequence.h"

namespace korvane::cli {

class ProgressDisplay {
 public:
  ProgressDisplay(StatusLine& line, std::string fromVersion, std::size_t totalBlocks,
                  Clock clock = std::chrono::steady_clock::now);

  // Takes one report of the update sequence.
  void report(const ProgressReport& report);
  // Ends the status line so that later output starts on a line of its own.
  void finish();

 private:
  StatusLine& line_;
  ProgressMeter meter_;
  Clock clock_;
  int lastDecade_ = -1;
  int lastDrawnPercent_ = -1;
  std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace korvane::cli
