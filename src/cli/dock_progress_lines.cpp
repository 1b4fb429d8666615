/*
 * Shows the progress of several docks updated in parallel. The constructor makes one Line per
 * location and decides whether the lines are redrawn in place. update drains each run's reports in
 * index order and passes them to take. take starts the dock's ProgressMeter on its first report,
 * emits JSON events, and, line by line, prints at each new tenth. In place, redrawInPlace repaints
 * every dock's line together.
 */
#include "cli/dock_progress_lines.h"

#include <algorithm>
#include <cstdio>

#include "log/plain_text.h"

namespace korvane::cli {

DockProgressLines::DockProgressLines(std::vector<std::string> locations, Output& out) : out_(out) {
  for (auto& location : locations) {
    location = oneLineText(location);
    // The widest location sets the label width so that every dock's fields start in the same
    // column.
    labelWidth_ = std::max(labelWidth_, location.size());
    lines_.push_back({std::move(location), std::nullopt});
  }
  // Redrawing in place needs a terminal on standard error that accepts escape sequences, and
  // neither --quiet nor --json-lines.
  inPlace_ = !out.quiet() && !out.jsonLines() && out.err().terminal() && !out.err().plain();
}

void DockProgressLines::update(ParallelRuns& runs) {
  // Lines and runs are paired by index; extra entries on either side are skipped.
  for (std::size_t i = 0; i < lines_.size() && i < runs.size(); ++i) {
    const auto progress = runs.takeProgress(i);
    for (const auto& report : progress.reports) take(lines_[i], report, progress.oldVersion);
  }
  if (inPlace_) redrawInPlace();
}

void DockProgressLines::take(Line& line, const ProgressReport& report, const std::string& oldVersion) {
  // The meter starts at the first report, with the dock's old version and its block total.
  if (!line.meter) line.meter.emplace(oldVersion, report.blocksTotal);
  const bool laterStage = line.meter->take(report);
  const int percent = line.meter->percent();
  // One event per whole percent gained, so repeated reports at the same percent send nothing.
  if (out_.jsonLines() && percent > line.lastEventPercent) {
    line.lastEventPercent = percent;
    out_.event("progress", {{"location", line.location},
                            {"percent", percent},
                            {"blocks_done", std::min(report.blocksDone, report.blocksTotal)},
                            {"blocks_total", report.blocksTotal}});
  }
  if (inPlace_ || out_.quiet() || out_.jsonLines()) return;
  // 45 % is decade 4: 47 % prints nothing and 50 % prints. A report that starts a later stage
  // prints anyway.
  if (percent / 10 <= line.lastDecade && !laterStage) return;
  line.lastDecade = percent / 10;
  out_.err().print(text(line));
}

// "1-2    45%  2 min 03 s left  ...": the location, padded so that the fields line up.
std::string DockProgressLines::text(const Line& line) const {
  std::string label = line.location;
  // Pads the location to the common label width.
  label.resize(labelWidth_, ' ');
  const std::size_t width = inPlace_ ? out_.err().width() - 1 : std::string::npos;
  // The room is what is left after the label and its two spaces. npos, off a terminal, means no
  // limit.
  const std::size_t room = width == std::string::npos ? width : width - std::min(width, label.size() + 2);
  return label + "  " + (line.meter ? line.meter->text(room) : std::string("starting"));
}

void DockProgressLines::redrawInPlace() {
  std::vector<std::string> now;
  for (const auto& line : lines_) now.push_back(text(line));
  // An unchanged screen is not redrawn.
  if (now == drawn_) return;
  // Moves the cursor up over the lines drawn last time, then clears and rewrites each one.
  if (!drawn_.empty()) std::fprintf(stderr, "\x1b[%zuA", drawn_.size());
  for (const auto& text : now) std::fprintf(stderr, "\r\x1b[2K%s\n", text.c_str());
  std::fflush(stderr);
  drawn_ = std::move(now);
}

}  // namespace korvane::cli
