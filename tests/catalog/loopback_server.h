// A catalog_server.py (tests/support) on 127.0.0.1 for one test: plain HTTP, or HTTPS with a
// certificate from a fresh test CA. It serves the files under root(), records every request,
// and is stopped (SIGTERM, then SIGKILL) and reaped when the object goes. Starting throws
// std::runtime_error when the server does not come up within 10 s.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "update/temp_dir.h"

namespace korvane::testing {

struct RecordedRequest {
  std::string method;
  std::string path;   // as asked, query included
  std::string range;  // the Range header; empty when there was none
};

class LoopbackServer {
 public:
  enum class Scheme { http, https };

  explicit LoopbackServer(Scheme scheme = Scheme::http);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // "http://127.0.0.1:PORT/path" (or https://); `path` starts with "/".
  std::string url(const std::string& path) const;
  // The folder served; a file written there is at url("/" + its name).
  std::filesystem::path root() const { return folder_.path() / "root"; }
  std::filesystem::path writeFile(const std::string& name, const std::string& content) const;
  // The test CA's certificate (PEM), for DownloadSettings::caFile; HTTPS only.
  std::filesystem::path caFile() const { return folder_.path() / "tls" / "ca.pem"; }
  // Every request so far, oldest first.
  std::vector<RecordedRequest> requests() const;
  // Any folder for the test's own files, removed with the server's.
  const std::filesystem::path& scratch() const { return folder_.path(); }

 private:
  void start();
  void stop();
  [[noreturn]] void fail(const std::string& what);

  TempDir folder_;
  Scheme scheme_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace korvane::testing
