// Runs the command under test as a child process with the launcher's environment (which
// carries UMOCKDEV_DIR and the umockdev preload) and waits for it.
#pragma once

#include <string>
#include <vector>

namespace korvane::sim {

struct ChildOutcome {
  bool started = false;
  int exitStatus = 0;  // the child's exit status; 128 + N when signal N ended it
  std::string error;   // why it could not start
};

ChildOutcome runChild(const std::vector<std::string>& command);

}  // namespace korvane::sim
