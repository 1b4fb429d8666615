// The progress of several docks updated at once, in the style of one dock's line: on a
// terminal one line per dock (its location, then as many fields as fit), redrawn in place;
// off a terminal, or without escape sequences, a line for a dock each time it reaches another
// 10 %; with --json-lines a progress event per dock and whole percent, with the dock's
// location. Nothing with --quiet.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/progress_meter.h"
#include "update/parallel_runs.h"

namespace korvane::cli {

class DockProgressLines {
 public:
  DockProgressLines(std::vector<std::string> locations, Output& out);

  // Takes every dock's progress now and shows what changed.
  void update(ParallelRuns& runs);

 private:
  struct Line {
    std::string location;
    std::optional<ProgressMeter> meter;  // from the dock's first report
    int lastDecade = -1;
    int lastEventPercent = -1;
  };

  void take(Line& line, const ProgressReport& report, const std::string& oldVersion);
  std::string text(const Line& line) const;
  void redrawInPlace();

  std::vector<Line> lines_;
  Output& out_;
  std::size_t labelWidth_ = 0;
  bool inPlace_ = false;
  std::vector<std::string> drawn_;  // the texts on the screen, in place mode
};

}  // namespace korvane::cli
