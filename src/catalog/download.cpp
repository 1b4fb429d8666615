/*
 * Downloads one address into memory or into a part file through libcurl, following redirects by
 * hand and resuming transfers that break off. fetchInto loops over runAttempt, using one curl easy
 * handle per request. The callbacks of an attempt share a Transfer pointing at the BodySink, and
 * at the first body byte they decide whether the bytes extend the sink or replace it. After each
 * attempt the loop does one of four things: it follows a redirect once the URL policy allows it,
 * restarts once from zero after a failed range, resumes a broken-off transfer up to resumeAttempts
 * times, or turns the attempt into the DownloadResult. The public functions check the first
 * address against the policy before any request is made.
 */
#include "catalog/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "log/program_version.h"

namespace korvane {
namespace {

// Read and write for the owner only, applied when the part file is created.
constexpr mode_t kPartFileMode = 0600;

// curl_global_init must run before any handle is made; call_once runs it once even when threads
// start fetches at the same time.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where the body goes. An attempt that resumes appends to what the earlier ones left; an
// answer with the whole body replaces it.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual std::uint64_t size() const = 0;
  // restart empties the sink and append adds to it. false means a local write failed, and
  // failure() then says why.
  virtual bool restart() = 0;
  virtual bool append(const char* data, std::size_t length) = 0;
  virtual std::string failure() const { return {}; }
};

class MemorySink final : public BodySink {
 public:
  // Clearing at construction makes a memory fetch start from zero, so it never sends a range.
  explicit MemorySink(std::string& body) : body_(body) { body_.clear(); }
  std::uint64_t size() const override { return body_.size(); }
  bool restart() override {
    body_.clear();
    return true;
  }
  bool append(const char* data, std::size_t length) override {
    body_.append(data, length);
    return true;
  }

 private:
  std::string& body_;
};

class FileSink final : public BodySink {
 public:
  explicit FileSink(const std::filesystem::path& path) : path_(path) {
    // On failure the descriptor is closed and fd_ becomes -1, so isOpen() is false and failure()
    // holds the reason.
    if (!open()) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileSink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  std::uint64_t size() const override { return size_; }
  std::string failure() const override { return failure_; }

  bool restart() override {
    // ftruncate does not move the offset, so the seek back to 0 makes the next write start at the
    // front instead of leaving a hole.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return fail(errno);
    size_ = 0;
    return true;
  }
  bool append(const char* data, std::size_t length) override {
    while (length > 0) {
      // Short writes are continued and EINTR is retried. A write of zero bytes is treated as EIO,
      // so the loop cannot spin.
      const ssize_t written = ::write(fd_, data, length);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return fail(written < 0 ? errno : EIO);
      data += written;
      length -= static_cast<std::size_t>(written);
      size_ += static_cast<std::uint64_t>(written);
    }
    return true;
  }

 private:
  // Without following a link or waiting on a pipe; what an earlier download left is kept.
  bool open() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kPartFileMode);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return fail(errno);
    // Anything but a regular file, such as a FIFO or a device, is refused.
    if (!S_ISREG(info.st_mode)) return fail(EINVAL);
    // Starting from the existing length makes the first request ask for a range from there.
    size_ = static_cast<std::uint64_t>(info.st_size);
    // Positions writes after the kept bytes; when the seek fails, fail() records the reason and
    // returns false.
    return ::lseek(fd_, 0, SEEK_END) >= 0 || fail(errno);
  }
  bool fail(int error) {
    failure_ = "Could not write " + path_.string() + ": " + std::strerror(error) + ".";
    return false;
  }

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string failure_;
};

// Records why a callback made curl abort, which the CURLcode alone does not tell.
enum class Stop { none, tooLarge, cancelled, localFile, wrongRange };

// What the libcurl callbacks of one request share.
struct Transfer {
  BodySink& sink;
  const DownloadSettings& settings;
  const DownloadProgress& progress;
  CURL* curl = nullptr;
  bool bodyStarted = false;
  std::optional<std::uint64_t> total{};  // the whole file's length, once the answer tells it
  // The first byte offset from the current answer's Content-Range; it is cleared at each status
  // line.
  std::optional<std::uint64_t> rangeStart{};
  std::string statusText{};  // "404 Not Found"
  std::uint64_t received = 0;
  Stop stop = Stop::none;
};

long responseCode(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// The answers whose body is the file: 2xx, or no status at all (file://).
bool isBodyStatus(long status) { return status == 0 || (status >= 200 && status < 300); }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ::strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // For example, "  206 Partial\r\n" becomes "206 Partial".
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<std::uint64_t> rangeStartOf(std::string_view value) {
  value = trimmed(value);
  if (!startsWithNoCase(value, "bytes ")) return std::nullopt;
  value.remove_prefix(6);
  std::uint64_t start = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), start);
  if (error != std::errc() || end == value.data() + value.size() || *end != '-') return std::nullopt;
  return start;
}

std::size_t onHeader(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // libcurl calls this once per header line, status line included, with the line end still
  // attached.
  const std::string_view line(buffer, size * count);
  if (startsWithNoCase(line, "HTTP/")) {  // a new answer (after a 100 Continue, for example)
    const auto space = line.find(' ');
    // "HTTP/1.1 206 Partial Content\r\n" gives "206 Partial Content".
    transfer.statusText = space == std::string_view::npos ? "" : std::string(trimmed(line.substr(space)));
    // A Content-Range from an earlier answer, such as a redirect, must not apply to this one.
    transfer.rangeStart.reset();
  } else if (startsWithNoCase(line, "Content-Range:")) {
    // A value that does not parse stays nullopt, which never equals the sink's size, so a 206 with
    // it stops as wrongRange.
    transfer.rangeStart = rangeStartOf(line.substr(14));
  }
  // Returning fewer bytes than were given would make curl abort.
  return size * count;
}

// Decides at the first byte of the body whether it continues the sink (206 from where it
// ends) or replaces it (any other answer), and whether the announced length fits the limit.
bool startBody(Transfer& transfer, long status) {
  transfer.bodyStarted = true;
  BodySink& sink = transfer.sink;
  // For example, with 1000 bytes held, "bytes 1000-..." continues the sink, while "bytes 0-..." or
  // no range at all stops.
  if (status == 206 && transfer.rangeStart != sink.size()) {
    transfer.stop = Stop::wrongRange;
    return false;
  }
  // Any other body answer carries the whole file, so the earlier bytes are dropped before the
  // first append.
  if (status != 206 && sink.size() > 0 && !sink.restart()) {
    transfer.stop = Stop::localFile;
    return false;
  }
  curl_off_t length = -1;
  curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // A 206's length counts only the rest, so the sink's bytes are added: 1000 held plus 500
  // announced gives a total of 1500.
  if (length >= 0) transfer.total = sink.size() + static_cast<std::uint64_t>(length);
  // A nullopt total compares less than any limit, so an unknown length is never stopped here;
  // onBody checks the running size instead.
  if (transfer.total > transfer.settings.sizeLimit) transfer.stop = Stop::tooLarge;
  return transfer.stop == Stop::none;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const long status = responseCode(transfer.curl);
  // The status is read for each chunk, since headers come first. A non-body answer is swallowed so
  // the transfer ends and its status or redirect can be read.
  if (!isBodyStatus(status)) return length;  // an error page or a redirect's text, not the file
  // Returning 0 makes curl fail with a write error; transfer.stop holds the real reason.
  if (!transfer.bodyStarted && !startBody(transfer, status)) return 0;
  // Checked before appending, so the sink never grows past the limit.
  if (transfer.sink.size() + length > transfer.settings.sizeLimit) {
    transfer.stop = Stop::tooLarge;
    return 0;
  }
  if (!transfer.sink.append(data, length)) {
    transfer.stop = Stop::localFile;
    return 0;
  }
  // Counts only this attempt's bytes, which resumes() uses to see whether the attempt made
  // progress.
  transfer.received += length;
  return length;
}

// Called by libcurl about once a second even while nothing arrives, so a stop is noticed then.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  // An empty keepGoing or progress callback counts as going on.
  const bool wanted = !transfer.settings.keepGoing || transfer.settings.keepGoing();
  if (wanted && (!transfer.progress || transfer.progress(transfer.sink.size(), transfer.total))) return 0;
  transfer.stop = Stop::cancelled;
  // A nonzero return makes curl abort the transfer.
  return 1;
}

void setLimits(CURL* curl, const DownloadSettings& settings) {
  // Keeps libcurl from using signals for its time-outs, which a program with several threads
  // needs.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed by hand, each one checked
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http,file");
  // libcurl keeps its CA folder (CURLOPT_CAPATH, /etc/ssl/certs on Debian) next to this file.
  if (!settings.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.caFile.c_str());
  // Lets curl refuse from the announced length; finalResult maps CURLE_FILESIZE_EXCEEDED to
  // tooLarge.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.sizeLimit));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connectTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, settings.lowSpeedBytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.lowSpeedTime.count()));
  // At zero no overall limit is set.
  if (settings.wholeTimeout.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(settings.wholeTimeout.count()));
  }
  const std::string agent = "korvane-vad/" + std::string(programVersion());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());  // libcurl keeps a copy
}

// A range from where the sink ends, rather than CURLOPT_RESUME_FROM_LARGE: libcurl fails a
// resumed request that is answered 200, and that whole body is still wanted here.
void setRequest(CURL* curl, const std::string& url, Transfer& transfer, char* errorText) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  if (transfer.sink.size() > 0 && !isFileUrl(url)) {
    // With 1000 bytes held this asks for "1000-", an open-ended range. libcurl copies string
    // options, so the temporary may go.
    curl_easy_setopt(curl, CURLOPT_RANGE, (std::to_string(transfer.sink.size()) + "-").c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // The transfer-info callback is called only when progress is switched on.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

// One request, without following a redirect.
struct Attempt {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string statusText{};
  std::string redirect{};
  std::string curlError{};
  Stop stop = Stop::none;
  std::uint64_t received = 0;
};

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

Attempt attemptOf(CURLcode code, const Transfer& transfer, const char* errorText) {
  Attempt attempt{
      code, responseCode(transfer.curl), transfer.statusText, {}, errorText, transfer.stop, transfer.received};
  char* redirect = nullptr;
  curl_easy_getinfo(transfer.curl, CURLINFO_REDIRECT_URL, &redirect);
  // A redirect target is kept only for a 3xx status.
  if (redirect != nullptr && attempt.status >= 300 && attempt.status < 400) attempt.redirect = redirect;
  // With the error buffer empty, the generic text for the code is used.
  if (attempt.curlError.empty()) attempt.curlError = curl_easy_strerror(code);
  return attempt;
}

Attempt runAttempt(const std::string& url, const DownloadSettings& settings, BodySink& sink,
                   const DownloadProgress& progress) {
  std::array<char, CURL_ERROR_SIZE> errorText{};  // outlives the handle, which may write to it to the end
  const std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  // An allocation failure ends up in finalResult's default branch as unreachable.
  if (!curl) return Attempt{CURLE_OUT_OF_MEMORY, 0, {}, {}, curl_easy_strerror(CURLE_OUT_OF_MEMORY)};
  Transfer transfer{sink, settings, progress, curl.get()};
  setLimits(curl.get(), settings);
  setRequest(curl.get(), url, transfer, errorText.data());
  const CURLcode code = curl_easy_perform(curl.get());
  const long status = responseCode(curl.get());
  // An empty body still says whether what the sink holds stays (206) or is replaced.
  if (code == CURLE_OK && !transfer.bodyStarted && isBodyStatus(status)) startBody(transfer, status);
  return attemptOf(code, transfer, errorText.data());
}

// How often a fetch went round: redirects followed, resumes, a start from the beginning.
struct Rounds {
  int redirects = 0;
  int resumes = 0;
  bool restarted = false;
};

DownloadResult resultFor(const std::string& url) {
  DownloadResult result;
  result.finalUrl = url;
  return result;
}

DownloadResult failed(DownloadResult result, DownloadError error, std::string message) {
  result.error = error;
  result.message = std::move(message);
  return result;
}

std::string sizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // 16777216 gives "16 MiB", while 1000 gives "1000 bytes".
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Codes for a transfer that broke partway, worth resuming from what the sink holds.
bool isBrokenOff(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return true;
    default: return false;
  }
}

std::optional<DownloadResult> stopResult(const Attempt& attempt, const DownloadResult& result,
                                         const DownloadSettings& settings, const BodySink& sink) {
  const std::string& url = result.finalUrl;
  switch (attempt.stop) {
    case Stop::none: return std::nullopt;
    case Stop::tooLarge:
      return failed(result, DownloadError::tooLarge,
                    url + " is larger than the limit of " + sizeText(settings.sizeLimit) + ".");
    case Stop::cancelled: return failed(result, DownloadError::cancelled, "The download of " + url + " was cancelled.");
    case Stop::localFile: return failed(result, DownloadError::localFile, sink.failure());
    case Stop::wrongRange:
      return failed(result, DownloadError::unreachable,
                    url + " answered with another part of the file than asked for.");
  }
  return std::nullopt;
}

// The result of the last attempt, when nothing is left to retry.
DownloadResult finalResult(const Attempt& attempt, DownloadResult result, const DownloadSettings& settings,
                           const BodySink& sink) {
  const std::string& url = result.finalUrl;
  if (auto stopped = stopResult(attempt, result, settings, sink)) return *stopped;
  // Checked before the curl code, because an error status can come with CURLE_OK.
  if (attempt.status >= 300) {
    return failed(result, DownloadError::httpStatus,
                  "The server answered HTTP " + attempt.statusText + " for " + url + ".");
  }
  switch (attempt.code) {
    case CURLE_OK: result.bytes = sink.size(); return result;
    // The dereference holds, since the tooLarge case of stopResult always returns a value.
    case CURLE_FILESIZE_EXCEEDED: return *stopResult({.stop = Stop::tooLarge}, result, settings, sink);
    case CURLE_OPERATION_TIMEDOUT:
      return failed(result, DownloadError::timedOut, "Fetching " + url + " timed out: " + attempt.curlError + ".");
    case CURLE_UNSUPPORTED_PROTOCOL:
      return failed(result, DownloadError::refused, "Refused " + url + ": " + attempt.curlError + ".");
    default:
      return failed(result, DownloadError::unreachable, "Could not fetch " + url + ": " + attempt.curlError + ".");
  }
}

// Moves on to the redirect's target; false (with the result set) when it may not be followed.
bool followRedirect(const Attempt& attempt, const DownloadSettings& settings, Rounds& rounds, DownloadResult& result,
                    const std::string& firstUrl) {
  // The count includes this redirect: with a limit of 5, the sixth one fails.
  if (++rounds.redirects > settings.redirectLimit) {
    result = failed(result, DownloadError::redirectLoop,
                    "Gave up on " + firstUrl + ": more than " + std::to_string(settings.redirectLimit) + " redirects.");
    return false;
  }
  // A redirect never leads to a file on this machine, whatever the first address was.
  if (auto refusal = urlRefusal(attempt.redirect, UrlContext{})) {
    result = failed(result, DownloadError::refused, *refusal + " It was a redirect from " + result.finalUrl + ".");
    return false;
  }
  // The sink is left alone, because onBody swallowed the redirect's body.
  result.finalUrl = attempt.redirect;
  return true;
}

// A server that cannot serve the range asked for (416, or a 206 from elsewhere) gets one
// more request for the whole file.
bool restartsFromZero(const Attempt& attempt, BodySink& sink, Rounds& rounds) {
  const bool rangeFailed = attempt.status == 416 || attempt.stop == Stop::wrongRange;
  // The restart happens at most once per fetch; an empty sink sent no range that could have
  // failed. When sink.restart() fails, false is returned and finalResult reports the attempt.
  if (!rangeFailed || sink.size() == 0 || rounds.restarted) return false;
  rounds.restarted = true;
  return sink.restart();
}

bool resumes(const Attempt& attempt, const DownloadSettings& settings, Rounds& rounds) {
  // An attempt that broke before its first byte is not resumed, so a server that always fails at
  // once is not asked again.
  if (!isBrokenOff(attempt.code) || attempt.received == 0 || rounds.resumes >= settings.resumeAttempts) return false;
  ++rounds.resumes;
  return true;
}

DownloadResult fetchInto(const std::string& url, const DownloadSettings& settings, BodySink& sink,
                         const DownloadProgress& progress) {
  initCurlOnce();
  DownloadResult result = resultFor(url);
  Rounds rounds;
  for (;;) {
    // Each attempt starts from the current address and from the sink's size, so a resume asks for
    // a range from where the bytes stopped.
    const Attempt attempt = runAttempt(result.finalUrl, settings, sink, progress);
    result.httpStatus = attempt.status;
    if (!attempt.redirect.empty()) {
      if (!followRedirect(attempt, settings, rounds, result, url)) return result;
      continue;
    }
    // The restart is checked first, so a failed range is not spent as a resume.
    if (restartsFromZero(attempt, sink, rounds) || resumes(attempt, settings, rounds)) continue;
    return finalResult(attempt, result, settings, sink);
  }
}

std::optional<DownloadResult> refusedResult(const std::string& url, const DownloadSettings& settings) {
  auto refusal = urlRefusal(url, settings.context);
  // The first address is checked with the caller's context, while redirects get an empty one.
  if (!refusal) return std::nullopt;
  return failed(resultFor(url), DownloadError::refused, *refusal);
}

}  // namespace

DownloadResult fetchToMemory(const std::string& url, const DownloadSettings& settings, std::string& body) {
  // Made before the refusal check, so body is emptied even for a refused address.
  MemorySink sink(body);
  if (auto refused = refusedResult(url, settings)) return *refused;
  DownloadResult result = fetchInto(url, settings, sink, {});
  // A failed fetch leaves no partial body behind.
  if (!result.ok()) body.clear();
  return result;
}

DownloadResult fetchToFile(const std::string& url, const DownloadSettings& settings,
                           const std::filesystem::path& partFile, const DownloadProgress& progress) {
  std::error_code ignored;
  if (auto refused = refusedResult(url, settings)) {
    std::filesystem::remove(partFile, ignored);
    return *refused;
  }
  DownloadResult result;
  {
    // The scope closes the descriptor before partFile may be removed.
    FileSink sink(partFile);
    if (!sink.isOpen()) return failed(resultFor(url), DownloadError::localFile, sink.failure());
    result = fetchInto(url, settings, sink, progress);
  }
  // A redirect the policy refuses also removes the part file, since it too reports refused.
  if (result.error == DownloadError::refused || result.error == DownloadError::httpStatus) {
    std::filesystem::remove(partFile, ignored);
  }
  return result;
}

}  // namespace korvane
