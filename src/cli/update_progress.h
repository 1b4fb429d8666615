// Where an update's progress reports go: the progress display on standard error (unless
// --quiet or --json-lines), and with --json-lines one "progress" event per whole percent and
// a "step" event when the signature stage begins.
#pragma once

#include <optional>
#include <string>

#include "cli/output.h"
#include "cli/progress_line.h"

namespace korvane::cli {

class UpdateProgress {
 public:
  UpdateProgress(Output& out, std::string fromVersion, std::size_t totalBlocks);

  // Takes one report of the update sequence.
  void report(const ProgressReport& report);
  // Ends the display's line.
  void finish();

 private:
  void emitEvents(const ProgressReport& report, int percent);

  Output& out_;
  std::optional<ProgressDisplay> display_;
  std::size_t totalBlocks_;
  std::size_t blocksDone_ = 0;
  int lastPercent_ = -1;
  bool signing_ = false;
};

}  // namespace korvane::cli
