// Fetching the catalog and firmware files with libcurl, as users of such tools expect: the
// system's CA store (or an organisation's CA file), the proxy environment (https_proxy,
// no_proxy), certificate checks never off, every address and every redirect checked by the
// URL policy, a size limit, connect and low-speed time-outs, and a download that resumes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "catalog/url_policy.h"

namespace korvane {

inline constexpr std::uint64_t kDownloadSizeLimit = 16ULL * 1024 * 1024;
inline constexpr int kDownloadRedirectLimit = 5;

struct DownloadSettings {
  std::string caFile;  // an extra CA bundle (PEM) to trust; empty: the system's store only
  std::uint64_t sizeLimit = kDownloadSizeLimit;
  int redirectLimit = kDownloadRedirectLimit;
  std::chrono::seconds connectTimeout{20};
  // Below `lowSpeedBytes` bytes a second for `lowSpeedTime` the transfer is given up.
  std::chrono::seconds lowSpeedTime{30};
  long lowSpeedBytes = 512;
  // The longest one request may take in all (0: no bound but the ones above); the catalog and
  // its signature are small, so a server that trickles them is given up.
  std::chrono::seconds wholeTimeout{0};
  // Asked about once a second, also while nothing arrives: false stops the fetch (cancelled).
  std::function<bool()> keepGoing;
  // How often a download that broke off (time-out, lost connection) is resumed in one fetch.
  int resumeAttempts = 2;
  UrlContext context;
};

enum class DownloadError {
  none,
  refused,       // the address (or a redirect) is not allowed by the URL policy
  unreachable,   // name lookup, connection or TLS failed (the message says which)
  httpStatus,    // the server answered with an error status (404, 500, ...)
  tooLarge,      // more than sizeLimit bytes (announced or received)
  redirectLoop,  // more than redirectLimit redirects
  timedOut,      // connect time-out or low-speed time-out, after the resumes
  localFile,     // the file to write could not be written
  cancelled,     // the progress callback asked to stop
};

struct DownloadResult {
  DownloadError error = DownloadError::none;
  std::string message;      // for the user: what failed, with the address; empty on success
  long httpStatus = 0;      // the last HTTP status seen (0 for file:// or no answer)
  std::string finalUrl;     // after redirects
  std::uint64_t bytes = 0;  // the length of what was fetched (for a file: its whole length)
  bool ok() const { return error == DownloadError::none; }
};

// Bytes done so far and the total when the server announced it, both of the whole file (what
// an earlier download left in the part file included); false stops the download.
using DownloadProgress = std::function<bool(std::uint64_t done, std::optional<std::uint64_t> total)>;

// The whole body of `url` in memory (the catalog, its signature).
DownloadResult fetchToMemory(const std::string& url, const DownloadSettings& settings, std::string& body);

// The body of `url` into `partFile`. A partFile that already holds bytes (an earlier download
// that broke off) is resumed with a range request; a server that ignores the range sends the
// whole file again, which then replaces it. On failure partFile keeps what arrived, so that a
// later fetch resumes it; on a refused address or an error status it is removed.
DownloadResult fetchToFile(const std::string& url, const DownloadSettings& settings,
                           const std::filesystem::path& partFile, const DownloadProgress& progress = {});

}  // namespace korvane
