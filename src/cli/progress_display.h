// Shows an update's progress on standard error: a bar redrawn in place when standard error
// is a terminal, otherwise one plain line each time another 10 % is reached (log files and
// CI output stay short and readable).
#pragma once

#include <cstdio>
#include <string>

namespace korvane::cli {

class ProgressDisplay {
 public:
  ProgressDisplay(std::FILE* stream, bool terminal, std::string fromVersion);

  // Takes one report of the update sequence (status text, percentage).
  void report(const std::string& status, double percent);
  // Ends the bar's line (terminal mode) so later output starts on a line of its own.
  void finish();

 private:
  // The window's status line: the version and the number, or "Finalizing update..." at the end.
  std::string statusLine(int percent) const;
  void drawBar(const std::string& status, int percent);

  std::FILE* stream_;
  bool terminal_;
  std::string fromVersion_;
  int lastDecade_ = -1;
  bool barDrawn_ = false;
  std::string lastBar_;
};

}  // namespace korvane::cli
