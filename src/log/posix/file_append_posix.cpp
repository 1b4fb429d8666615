#include "log/file_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace korvane {
namespace {

constexpr mode_t kLogMode = 0644;

std::string describe(const std::filesystem::path& path, int error) {
  return path.string() + ": " + std::strerror(error);
}

std::string problemOf(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return "is a symbolic link";
  if (!S_ISREG(info.st_mode)) return "is not a regular file";
  if (info.st_uid != ::geteuid()) return "belongs to another user";
  if (info.st_nlink != 1) return "has other names (hard links)";
  return {};
}

// Opens the log for appending without following a link or waiting on a pipe, and only
// when what was opened is a file the checks allow; -1 with `failure` set otherwise.
int openForAppend(const std::filesystem::path& path, std::string& failure) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kLogMode);
  if (fd < 0) {
    const int error = errno;
    // A link (ELOOP) or a pipe without a reader (ENXIO) is named for what it is.
    const std::string problem = error == ELOOP || error == ENXIO ? logFileProblem(path) : std::string();
    failure = problem.empty() ? describe(path, error) : path.string() + ": " + problem;
    return -1;
  }
  struct stat info {};
  std::string problem = ::fstat(fd, &info) != 0 ? std::strerror(errno) : problemOf(info);
  if (problem.empty()) return fd;
  ::close(fd);
  failure = path.string() + ": " + problem;
  return -1;
}

}  // namespace

std::string logFileProblem(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? std::string() : std::string("cannot be examined (") + std::strerror(errno) + ")";
  }
  return problemOf(info);
}

std::string appendLineToFile(const std::filesystem::path& path, std::string_view text) {
  std::string failure;
  const int fd = openForAppend(path, failure);
  if (fd < 0) return failure;
  const ssize_t written = ::write(fd, text.data(), text.size());
  if (written < 0) {
    failure = describe(path, errno);
  } else if (static_cast<std::size_t>(written) != text.size()) {
    failure = path.string() + ": short write";
  }
  if (::close(fd) != 0 && failure.empty()) failure = describe(path, errno);
  return failure;
}

bool replaceLogFile(const std::filesystem::path& path, std::string_view text) {
  if (!logFileProblem(path).empty()) return false;
  std::filesystem::path temporary = path;
  temporary += ".tmp-" + std::to_string(::getpid());
  // A new name of our own: a link or file planted at the temporary's name is never written.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLogMode);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(fd) == 0;
  std::error_code error;
  if (written && closed) {
    std::filesystem::rename(temporary, path, error);  // replaces a name, never writes through one
    if (!error) return true;
  }
  std::filesystem::remove(temporary, error);
  return false;
}

}  // namespace korvane
