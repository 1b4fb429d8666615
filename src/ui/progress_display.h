// What the progress window's bar shows for a report, and the memory that keeps a worker from
// posting a report that would change nothing on screen.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace korvane::ui {

// The bar's value for a report: the percentage rounded to a whole number within 0..100, so
// that the bar agrees with the status line's one decimal.
int progressBarValue(double progress);

// Remembers what the last posted report shows (bar value and status line). Thread-safe: the
// worker asks, the GUI thread forgets when a new run shows its progress window.
class ProgressReportFilter {
 public:
  // True when the report changes the bar or the status line; remembers it if so.
  bool changesDisplay(double progress);
  void forget();

 private:
  struct Shown {
    int bar = 0;
    std::string status;
    bool operator==(const Shown&) const = default;
  };
  std::mutex mutex_;
  std::optional<Shown> lastShown_;
};

}  // namespace korvane::ui
