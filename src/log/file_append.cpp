/*
 * Appends text to a file with one open, one write and one close, and returns an empty string on
 * success or a description of the first failure.
 */
#include "log/file_append.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane {
namespace {

std::string describe(const std::filesystem::path& path, int error) {
  return path.string() + ": " + std::strerror(error);
}

}  // namespace

std::string appendLineToFile(const std::filesystem::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return describe(path, errno);
  std::string failure;
  const ssize_t written = ::write(fd, text.data(), text.size());
  if (written < 0) {
    failure = describe(path, errno);
  } else if (static_cast<std::size_t>(written) != text.size()) {
    failure = path.string() + ": short write";
  }
  // A failed close is reported only when the write succeeded, so the error returned is always the
  // first one.
  if (::close(fd) != 0 && failure.empty()) failure = describe(path, errno);
  return failure;
}

}  // namespace korvane
