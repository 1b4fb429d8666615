#include "update/bin_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "log/plain_text.h"

namespace korvane {
namespace {

BinFileLoad refused(const std::string& path, const std::string& why) {
  return {std::nullopt, oneLineText(path) + ": " + why};
}

std::string kindProblem(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return "is a folder, not a file";
  if (!S_ISREG(info.st_mode)) return "is not a regular file";
  if (static_cast<std::size_t>(info.st_size) > kMaximumBinFileSize) {
    return "is larger than 16 MiB, too large for a firmware image";
  }
  return {};
}

// Reads to the end of file, refusing a file that grows past the limit while it is read.
BinFileLoad readAll(int fd, const std::string& path) {
  Bytes bytes;
  std::array<std::uint8_t, 65536> chunk{};
  for (;;) {
    const ssize_t count = ::read(fd, chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return refused(path, std::strerror(errno));
    if (count == 0) return {std::move(bytes), {}};
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
    if (bytes.size() > kMaximumBinFileSize)
      return refused(path, "is larger than 16 MiB, too large for a firmware image");
  }
}

}  // namespace

BinFileLoad loadBinFile(const std::string& path) {
  struct stat info {};
  // Looked at before opening, so that devices are never opened at all.
  if (::stat(path.c_str(), &info) != 0) return refused(path, std::strerror(errno));
  if (auto problem = kindProblem(info); !problem.empty()) return refused(path, problem);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return refused(path, std::strerror(errno));
  BinFileLoad load;
  if (::fstat(fd, &info) != 0) {
    load = refused(path, std::strerror(errno));
  } else if (auto problem = kindProblem(info); !problem.empty()) {
    load = refused(path, problem);  // replaced between the two looks
  } else {
    load = readAll(fd, path);
  }
  ::close(fd);
  return load;
}

}  // namespace korvane
