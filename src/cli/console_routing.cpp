#include "cli/console_routing.h"

#include <mutex>
#include <string>

#include "log/console.h"
#include "log/timestamp.h"

namespace korvane::cli {

struct ConsoleRouting::State {
  State(StatusLine& e, bool v) : err(e), verbose(v) {}
  StatusLine& err;
  const bool verbose;
  std::mutex mutex;
  ConsoleWatcher watcher;
};

ConsoleRouting::ConsoleRouting(StatusLine& err, bool verbose)
    : state_(std::make_shared<State>(err, verbose)) {
  // The sink keeps the state alive: a monitor thread may still print after we are gone.
  setConsoleSink([state = state_](ConsoleChannel channel, std::string_view line) {
    {
      std::lock_guard lock(state->mutex);
      if (channel == ConsoleChannel::Console && state->watcher) state->watcher(line);
    }
    if (!state->verbose) return;
    if (channel == ConsoleChannel::Console) {
      state->err.print(line);
    } else {
      state->err.print(logTimestamp() + " " + std::string(line));
    }
  });
}

// A monitor thread may still print while the program ends: its lines are dropped rather
// than let through to standard output.
ConsoleRouting::~ConsoleRouting() {
  setConsoleSink([](ConsoleChannel, std::string_view) {});
}

void ConsoleRouting::watch(ConsoleWatcher watcher) {
  std::lock_guard lock(state_->mutex);
  state_->watcher = std::move(watcher);
}

}  // namespace korvane::cli
