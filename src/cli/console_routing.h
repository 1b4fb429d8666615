// The command line's console: the protocol's console lines ("Writing SFWd chunk 12", ...)
// and the system log are diagnostics, not results. They reach standard error only with
// --verbose, never standard output, each after the time like the system log's own; the
// protocol log file gets its lines as always, since that is written apart from the console.
#pragma once

#include "cli/status_line.h"

namespace korvane::cli {

class ConsoleRouting {
 public:
  // Installs the process's console sink; once this object goes, console lines are dropped.
  ConsoleRouting(StatusLine& err, bool verbose);
  ~ConsoleRouting();
  ConsoleRouting(const ConsoleRouting&) = delete;
  ConsoleRouting& operator=(const ConsoleRouting&) = delete;
};

}  // namespace korvane::cli
