// korvane-vad: the command line of the Korvane VAD firmware updater.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/interrupt_guard.h"
#include "cli/program_arguments.h"

int main(int argc, char** argv) {
  korvane::cli::ignoreBrokenPipes();
  auto arguments = korvane::cli::programArguments(argc, argv);
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  for (auto& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  const int status = korvane::cli::runCommandLine(static_cast<int>(arguments.size()), pointers.data());
  // The USB monitor thread lives until the process ends and may be handling the controller's
  // departure right now (it leaves the bus after its reboot): end without running static
  // destructors under it.
  std::fflush(nullptr);
  std::_Exit(status);
}
