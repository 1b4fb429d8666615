// Loading a BIN file on Windows, with the same refusals as on Linux: looked at before it is
// opened (a folder or a device is never opened), then its size and kind checked again on the
// handle. The path is UTF-8 text; the system gets it as UTF-16.
#include <windows.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "log/path_text.h"
#include "log/plain_text.h"
#include "update/bin_file.h"

namespace korvane {
namespace {

constexpr const char* kTooLarge = "is larger than 16 MiB, too large for a firmware image";

BinFileLoad refused(const std::string& path, const std::string& why) {
  return {std::nullopt, oneLineText(path) + ": " + why};
}

// The C library's words for the errors a user meets most, as the Linux build prints them.
std::string errorText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return std::strerror(EACCES);
    default: return std::system_category().message(static_cast<int>(error));
  }
}

std::string kindProblem(DWORD attributes, ULONGLONG size) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "is a folder, not a file";
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return "is not a regular file";
  if (size > kMaximumBinFileSize) return kTooLarge;
  return {};
}

ULONGLONG sizeOf(DWORD high, DWORD low) { return (static_cast<ULONGLONG>(high) << 32) | low; }

// Reads to the end of file, refusing a file that grows past the limit while it is read.
BinFileLoad readAll(HANDLE file, const std::string& path) {
  Bytes bytes;
  std::array<std::uint8_t, 65536> chunk{};
  for (;;) {
    DWORD count = 0;
    if (ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &count, nullptr) == 0) {
      return refused(path, errorText(GetLastError()));
    }
    if (count == 0) return {std::move(bytes), {}};
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
    if (bytes.size() > kMaximumBinFileSize) return refused(path, kTooLarge);
  }
}

}  // namespace

BinFileLoad loadBinFile(const std::string& path) {
  const auto wide = pathFromUtf8(path);
  WIN32_FILE_ATTRIBUTE_DATA seen{};
  if (GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &seen) == 0) {
    return refused(path, errorText(GetLastError()));
  }
  if (auto problem = kindProblem(seen.dwFileAttributes, sizeOf(seen.nFileSizeHigh, seen.nFileSizeLow));
      !problem.empty()) {
    return refused(path, problem);
  }
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return refused(path, errorText(GetLastError()));
  BinFileLoad load;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK) {
    load = refused(path, "is not a regular file");
  } else if (GetFileInformationByHandle(file, &info) == 0) {
    load = refused(path, errorText(GetLastError()));
  } else if (auto problem = kindProblem(info.dwFileAttributes, sizeOf(info.nFileSizeHigh, info.nFileSizeLow));
             !problem.empty()) {
    load = refused(path, problem);  // replaced between the two looks
  } else {
    load = readAll(file, path);
  }
  CloseHandle(file);
  return load;
}

}  // namespace korvane
