// What one program cost: run it as a child, wait for it with wait4 and keep its resource use
// (all its threads), its wall time from spawn to exit, and its exit status.
#pragma once

#include <string>
#include <vector>

namespace korvane::bench {

struct ChildUsage {
  double wallSeconds = 0;
  double cpuSeconds = 0;     // user + system
  long contextSwitches = 0;  // voluntary + involuntary
  long peakRssKiB = 0;       // ru_maxrss
  int exitStatus = -1;       // 128 + N for a signal, -1 when it could not start
};

// Runs `command` (searched in PATH) with standard output sent to /dev/null, and standard error
// to `errorFile` when it is not empty.
ChildUsage runMeasured(const std::vector<std::string>& command, const std::string& errorFile = {});

// One line of numbers, and back.
std::string formatUsage(const ChildUsage& usage);
bool parseUsage(const std::string& line, ChildUsage& usage);

}  // namespace korvane::bench
