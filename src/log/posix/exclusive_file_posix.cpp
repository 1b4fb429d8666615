/*
 * Opens files for sole writing on POSIX. The open refuses a symbolic link as the last component
 * and does not block on a pipe. flock then claims the file, and only a regular file is emptied and
 * handed out as a stdio stream.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "log/exclusive_file.h"

namespace korvane {

ExclusiveFile openExclusiveForWriting(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return {nullptr, std::strerror(errno)};
  // The lock is non-blocking, so an existing holder makes this fail at once instead of waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return {nullptr, "another program is writing it"};
  }
  struct stat info {};
  // Short-circuiting means truncation happens only after the lock and the regular-file check, so a
  // pipe or another writer's file is never emptied.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::ftruncate(fd, 0) != 0) {
    const std::string problem = S_ISREG(info.st_mode) ? std::strerror(errno) : "not a regular file";
    ::close(fd);
    return {nullptr, problem};
  }
  std::FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) {
    const std::string problem = std::strerror(errno);
    ::close(fd);
    return {nullptr, problem};
  }
  return {file, {}};
}

bool writableRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  struct stat info {};
  const bool regular = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (fd >= 0) ::close(fd);
  return regular;
}

void setEnvironment(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

std::string programName() {
  const char* name = program_invocation_short_name;
  return name != nullptr ? name : "?";
}

}  // namespace korvane
