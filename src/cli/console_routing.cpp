#include "cli/console_routing.h"

#include <string>

#include "log/console.h"
#include "log/timestamp.h"

namespace korvane::cli {

ConsoleRouting::ConsoleRouting(StatusLine& err, bool verbose) {
  // With -v, the protocol's console lines and the system log's lines alike: the time, then the
  // line, so that one trace reads in one format.
  setConsoleSink([&err, verbose](ConsoleChannel, std::string_view line) {
    if (verbose) err.print(logTimestamp() + " " + std::string(line));
  });
}

// A monitor thread may still print while the program ends: its lines are dropped rather
// than let through to standard output (or to a status line that is gone).
ConsoleRouting::~ConsoleRouting() {
  setConsoleSink([](ConsoleChannel, std::string_view) {});
}

}  // namespace korvane::cli
