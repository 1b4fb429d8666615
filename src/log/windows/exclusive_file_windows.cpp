// The exclusive write on Windows: the open shares reading only, so a second writer's open
// fails with a sharing violation for as long as this program holds the file.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

#include <system_error>

#include "log/exclusive_file.h"
#include "log/path_text.h"

namespace korvane {

ExclusiveFile openExclusiveForWriting(const std::string& path) {
  const auto wide = pathFromUtf8(path);
  // Sharing read only makes any other open for writing fail while this handle lives.
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself so the check below can refuse it, and
  // OPEN_ALWAYS creates the file when it is missing.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return {nullptr, "another program is writing it"};
    return {nullptr, std::system_category().message(static_cast<int>(error))};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == 0 ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      SetEndOfFile(handle) == 0) {
    CloseHandle(handle);
    return {nullptr, "not a regular file"};
  }
  // From here the descriptor owns the handle, and once _fdopen succeeds the FILE owns the
  // descriptor. Each failure path closes only the level that owns the handle at that point.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return {nullptr, "cannot be opened"};
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) {
    _close(fd);
    return {nullptr, "cannot be opened"};
  }
  return {file, {}};
}

bool writableRegularFile(const std::string& path) {
  const auto wide = pathFromUtf8(path);
  // Sharing every mode means an exclusive writer that already holds the file does not make this
  // probe fail.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0 &&
                       (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
  CloseHandle(handle);
  return regular;
}

void setEnvironment(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }

std::string programName() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A length equal to MAX_PATH means the path was truncated, and the name "?" is returned.
  if (length == 0 || length == MAX_PATH) return "?";
  return utf8Path(std::filesystem::path(path).stem());
}

}  // namespace korvane
