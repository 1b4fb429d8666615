#include "cli/console_routing.h"

#include <string>

#include "log/console.h"
#include "log/timestamp.h"

namespace korvane::cli {

ConsoleRouting::ConsoleRouting(StatusLine& err, bool verbose) {
  setConsoleSink([&err, verbose](ConsoleChannel channel, std::string_view line) {
    if (!verbose) return;
    if (channel == ConsoleChannel::Console) {
      err.print(line);
    } else {
      err.print(logTimestamp() + " " + std::string(line));
    }
  });
}

// A monitor thread may still print while the program ends: its lines are dropped rather
// than let through to standard output (or to a status line that is gone).
ConsoleRouting::~ConsoleRouting() {
  setConsoleSink([](ConsoleChannel, std::string_view) {});
}

}  // namespace korvane::cli
