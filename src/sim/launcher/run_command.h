// `korvane-vad-sim run`: one or more virtual docks on an emulated USB bus, a command run
// against them as a child, then a report of what the docks saw.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvane::sim {

struct RunSettings {
  unsigned docks = 1;
  std::vector<std::string> dockArguments;  // the dock options as given ("--fail", "sfws:12", ...)
  std::filesystem::path dumpFlash;         // empty: none
  std::filesystem::path transferLog;       // empty: none
  std::string replay;                      // a trace to be the docks of; empty: model docks
  bool replayTiming = false;               // with replay: the recorded durations and gaps
  std::vector<std::string> command;
};

// The child's exit status, or the launcher's own failure status (2 for a wrong dock option,
// 1 when the bus cannot be set up, 127 when the command cannot be started; with --replay, 3
// when the program's transfers differed from the trace).
int runVirtualDocks(const RunSettings& settings);

}  // namespace korvane::sim
