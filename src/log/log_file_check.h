// The logs that this run will not write because of what is at their paths (a symbolic link,
// a named pipe, another user's file, a hard link), each as one line to show on standard error.
// The run goes on without them, as it does for a log that cannot be written.
#pragma once

#include <string>
#include <vector>

namespace korvane {

// "not writing the protocol log /home/a/Downloads/firmware_update_log.txt: it is a symbolic link"
std::vector<std::string> refusedLogFiles();

}  // namespace korvane
