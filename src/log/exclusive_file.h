// A file written by this program alone: created or emptied, never through a symbolic link or
// into anything but a regular file, and held so that a second program cannot write it at the
// same time (flock on Linux, the open's share mode on Windows).
#pragma once

#include <cstdio>
#include <string>

namespace korvane {

struct ExclusiveFile {
  std::FILE* file = nullptr;  // open for writing ("w"), owned by the caller (fclose)
  std::string problem;        // why not, when there is no file: "another program is writing it", ...
};

ExclusiveFile openExclusiveForWriting(const std::string& path);

// True when `path` is (or can be created as) a regular file this program may write, reached
// without a symbolic link; nothing is written and nothing is held.
bool writableRegularFile(const std::string& path);

// Sets a variable of this process's environment (read back by getenv).
void setEnvironment(const char* name, const std::string& value);

// The running program's short name ("korvane-vad"), for records that say who wrote them.
std::string programName();

}  // namespace korvane
