// korvane-vad: the command line of the Korvane VAD firmware updater.
#include <cstdio>
#include <cstdlib>

#include "cli/command_line.h"
#include "cli/interrupt_guard.h"

int main(int argc, char** argv) {
  korvane::cli::ignoreBrokenPipes();
  const int status = korvane::cli::runCommandLine(argc, argv);
  // The USB monitor thread lives until the process ends and may be handling the controller's
  // departure right now (it leaves the bus after its reboot): end without running static
  // destructors under it.
  std::fflush(nullptr);
  std::_Exit(status);
}
