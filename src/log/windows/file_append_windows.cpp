// The log appends on Windows: the same rules as on Linux, with the Win32 file API. A log is
// opened without following a link (FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link or junction
// is opened itself and then refused), appended in one WriteFile on a handle opened for
// appending only (so writers never interleave inside a line), and refused when it is not a
// plain file or has other names. Ownership is not compared: the folders logs go to (Known
// Folders) are the account's own, which their access lists already say.
#include <windows.h>

#include <string>
#include <system_error>

#include "log/file_append.h"
#include "log/path_text.h"

namespace korvane {
namespace {

std::string describe(const std::filesystem::path& path, DWORD error) {
  return utf8Path(path) + ": " + std::system_category().message(static_cast<int>(error));
}

std::string problemOf(const BY_HANDLE_FILE_INFORMATION& info) {
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "is a symbolic link";
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "is not a regular file";
  if (info.nNumberOfLinks != 1) return "has other names (hard links)";
  return {};
}

std::string problemOfHandle(HANDLE file) {
  if (GetFileType(file) != FILE_TYPE_DISK) return "is not a regular file";
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info) == 0) {
    return "cannot be examined (" + std::system_category().message(static_cast<int>(GetLastError())) + ")";
  }
  return problemOf(info);
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool close() {
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool writeAll(HANDLE file, std::string_view text) {
  DWORD written = 0;
  return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
         written == text.size();
}

}  // namespace

std::string logFileProblem(const std::filesystem::path& path) {
  const Handle file(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return "cannot be examined (" + std::system_category().message(static_cast<int>(error)) + ")";
  }
  return problemOfHandle(file.get());
}

std::string appendLineToFile(const std::filesystem::path& path, std::string_view text) {
  Handle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return describe(path, GetLastError());
  if (const auto problem = problemOfHandle(file.get()); !problem.empty()) return utf8Path(path) + ": " + problem;
  std::string failure;
  if (!writeAll(file.get(), text)) failure = describe(path, GetLastError());
  if (!file.close() && failure.empty()) failure = describe(path, GetLastError());
  return failure;
}

bool replaceLogFile(const std::filesystem::path& path, std::string_view text) {
  if (!logFileProblem(path).empty()) return false;
  std::filesystem::path temporary = path;
  temporary += L".tmp-" + std::to_wstring(GetCurrentProcessId());
  // A new name of our own: a file planted at the temporary's name is never written.
  Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  const bool written = writeAll(file.get(), text);
  const bool closed = file.close();
  if (written && closed &&
      MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return true;
  }
  DeleteFileW(temporary.c_str());
  return false;
}

}  // namespace korvane
