/*
 * Tests fetchToFile and fetchToMemory against a LoopbackServer that serves plain HTTP or HTTPS
 * from a folder and records each request's Range header. Paths such as /redirect, /stall-once,
 * /no-range and /big are answered specially by that server. The successes and failures are
 * parameterised tables, each case named by its name field. The other tests cover a refused
 * connection, resuming after a stall within one fetch and across two, servers that ignore or
 * reject a range, and cancelling through the progress callback. quickSettings keeps each stall to
 * about a second.
 */
#include "catalog/download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "catalog/loopback_server.h"

namespace korvane {
namespace {

using ::testing::HasSubstr;
using testing::LoopbackServer;
using Scheme = LoopbackServer::Scheme;

constexpr std::size_t kFileSize = 2000;  // the stalling server sends 1000 bytes, then nothing

// Bytes that differ from one position to the next, so a piece in the wrong place shows.
std::string patterned(std::size_t length) {
  // The fixed seed makes every call give the same bytes, so the served file and the expected
  // content match.
  std::mt19937 random(7);
  std::string bytes(length, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::filesystem::path& file, const std::string& content) {
  // The temporary stream is flushed and closed at the end of the statement, before the file is
  // used.
  std::ofstream(file, std::ios::binary) << content;
}

// Short time-outs: nothing at all for a second on the loopback interface is a stall. The
// half file of a stalling answer arrives at once, after which the speed falls under the limit.
DownloadSettings quickSettings() {
  // After the stalling server's first 1000 bytes, the rate stays under 4096 bytes a second for a
  // full second, which ends that transfer as too slow.
  DownloadSettings settings;
  settings.connectTimeout = std::chrono::seconds(5);
  settings.lowSpeedTime = std::chrono::seconds(1);
  settings.lowSpeedBytes = 4096;
  return settings;
}

// One entry per request in the order received; an empty string where no Range header was sent.
std::vector<std::string> rangesAsked(const LoopbackServer& server) {
  std::vector<std::string> ranges;
  for (const auto& request : server.requests()) ranges.push_back(request.range);
  return ranges;
}

struct SuccessCase {
  std::string name;
  Scheme scheme;
  std::function<std::string(const LoopbackServer&)> url;
  std::string finalPath;  // on the server; empty for a file:// address
};

// Lets gtest print a parameter by its name.
void PrintTo(const SuccessCase& c, std::ostream* out) { *out << c.name; }

class DownloadSucceeds : public ::testing::TestWithParam<SuccessCase> {};

TEST_P(DownloadSucceeds, WritesTheWholeFileToThePartFile) {
  const SuccessCase& c = GetParam();
  const LoopbackServer server(c.scheme);
  const std::string content = patterned(kFileSize);
  server.writeFile("fw.bin", content);
  DownloadSettings settings = quickSettings();
  // Only an HTTPS case gets the server's CA file, so the test certificate is trusted there.
  settings.caFile = c.scheme == Scheme::https ? server.caFile().string() : "";
  settings.context.fileAllowed = c.finalPath.empty();
  const auto part = server.scratch() / "fw.bin.part";
  const std::string url = c.url(server);

  const DownloadResult result = fetchToFile(url, settings, part);

  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(readFile(part), content);
  EXPECT_EQ(result.bytes, content.size());
  EXPECT_EQ(result.finalUrl, c.finalPath.empty() ? url : server.url(c.finalPath));
  EXPECT_EQ(result.httpStatus, c.finalPath.empty() ? 0 : 200);
  // The part file is readable and writable by its owner only.
  EXPECT_EQ(std::filesystem::status(part).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

INSTANTIATE_TEST_SUITE_P(
    Download, DownloadSucceeds,
    ::testing::Values(
        SuccessCase{"http", Scheme::http, [](const LoopbackServer& s) { return s.url("/fw.bin"); }, "/fw.bin"},
        SuccessCase{"https_with_ca_file", Scheme::https, [](const LoopbackServer& s) { return s.url("/fw.bin"); },
                    "/fw.bin"},
        SuccessCase{"https_redirected", Scheme::https,
                    [](const LoopbackServer& s) { return s.url("/redirect?to=/fw.bin"); }, "/fw.bin"},
        SuccessCase{"file_where_allowed", Scheme::http,
                    [](const LoopbackServer& s) { return "file://" + (s.root() / "fw.bin").string(); }, ""}),
    [](const auto& testCase) { return testCase.param.name; });

struct FailureCase {
  std::string name;
  Scheme scheme;
  std::function<std::string(const LoopbackServer&)> url;
  // Whether settings.caFile names the server's CA.
  bool trustTestCa;
  DownloadError error;
  std::string messagePart;
  // Whether the part file seeded by the test must be gone afterwards.
  bool partFileRemoved;
  std::size_t requestsSeen;  // by the server: after a refusal, none to the refused address
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class DownloadFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DownloadFails, WithTheRightErrorAndPartFile) {
  const FailureCase& c = GetParam();
  const LoopbackServer server(c.scheme);
  DownloadSettings settings = quickSettings();
  settings.caFile = c.trustTestCa ? server.caFile().string() : "";
  const auto part = server.scratch() / "fw.bin.part";
  // Seeded so each case shows whether a failure removes or keeps the part file.
  writeFile(part, "left by an earlier download");

  const DownloadResult result = fetchToFile(c.url(server), settings, part);

  EXPECT_EQ(result.error, c.error);
  EXPECT_THAT(result.message, HasSubstr(c.messagePart));
  EXPECT_EQ(std::filesystem::exists(part), !c.partFileRemoved);
  EXPECT_EQ(server.requests().size(), c.requestsSeen);
}

std::function<std::string(const LoopbackServer&)> at(std::string path) {
  return [path](const LoopbackServer& server) { return server.url(path); };
}

// A 404 removes the part file after one request. The redirect loop stops after six requests (the
// first and five redirects) and keeps the part file. Both refusals of plain HTTP and the untrusted
// certificate send nothing to the address concerned, so the server sees one request or none.
// Oversized answers keep the part file whether or not the size was announced.
INSTANTIATE_TEST_SUITE_P(
    Download, DownloadFails,
    ::testing::Values(FailureCase{"not_found", Scheme::http, at("/missing.bin"), false, DownloadError::httpStatus,
                                  "HTTP 404 Not Found for http://127.0.0.1:", true, 1},
                      FailureCase{"redirect_loop", Scheme::http, at("/redirect-loop"), false,
                                  DownloadError::redirectLoop, "more than 5 redirects", false, 6},
                      FailureCase{"redirect_to_plain_http", Scheme::https,
                                  at("/redirect?to=http://example.invalid/fw.bin"), true, DownloadError::refused,
                                  "Refused http://example.invalid/fw.bin: plain HTTP", true, 1},
                      FailureCase{"plain_http_elsewhere", Scheme::http,
                                  [](const LoopbackServer&) { return std::string("http://example.invalid/fw.bin"); },
                                  false, DownloadError::refused, "Refused http://example.invalid/fw.bin", true, 0},
                      FailureCase{"certificate_not_trusted", Scheme::https, at("/fw.bin"), false,
                                  DownloadError::unreachable, "certificate", false, 0},
                      FailureCase{"announced_too_large", Scheme::http, at("/big"), false, DownloadError::tooLarge,
                                  "larger than the limit of 16 MiB", false, 1},
                      FailureCase{"unannounced_too_large", Scheme::http, at("/big-unannounced"), false,
                                  DownloadError::tooLarge, "larger than the limit of 16 MiB", false, 1}),
    [](const auto& testCase) { return testCase.param.name; });

// A port on 127.0.0.1 that is bound but not listening: connecting to it is refused.
class RefusingPort {
 public:
  // Binding to port 0 lets the system pick a free loopback port; with no listen, a connect to it
  // is refused. port_ stays 0 if bind or getsockname fails, which the test asserts against.
  RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    // getsockname writes the chosen port back into address.
    if (::bind(fd_, generic, length) == 0 && ::getsockname(fd_, generic, &length) == 0) port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { ::close(fd_); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

TEST(Download, ConnectionRefusedIsUnreachable) {
  const RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  // Starts non-empty to show a failed fetch clears the body.
  std::string body = "stale";
  const auto result =
      fetchToMemory("http://127.0.0.1:" + std::to_string(refusing.port()) + "/catalog.json", quickSettings(), body);
  EXPECT_EQ(result.error, DownloadError::unreachable);
  EXPECT_THAT(result.message, HasSubstr("Could not fetch http://127.0.0.1:"));
  EXPECT_THAT(result.message, HasSubstr("Failed to connect"));  // libcurl's own words
  EXPECT_EQ(body, "");
}

TEST(Download, FetchToMemoryHoldsTheBodyOverHttps) {
  const LoopbackServer server(Scheme::https);
  server.writeFile("catalog.json", R"({"firmware": []})");
  DownloadSettings settings = quickSettings();
  settings.caFile = server.caFile().string();
  std::string body;
  const auto result = fetchToMemory(server.url("/catalog.json"), settings, body);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(body, R"({"firmware": []})");
  EXPECT_EQ(result.bytes, body.size());
}

TEST(Download, StallIsResumedWithinTheSameFetch) {
  const LoopbackServer server;
  const std::string content = patterned(kFileSize);
  server.writeFile("fw.bin", content);
  const auto part = server.scratch() / "fw.bin.part";

  // The server sends 1000 bytes and then stalls. With the default resume attempts, the same fetch
  // asks again from byte 1000 and finishes the file in two requests, the first without a range.
  const auto result = fetchToFile(server.url("/stall-once/fw.bin"), quickSettings(), part);

  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(readFile(part), content);
  EXPECT_EQ(result.bytes, kFileSize);
  EXPECT_THAT(rangesAsked(server), ::testing::ElementsAre("", "bytes=1000-"));
}

TEST(Download, StallWithoutResumesTimesOutAndALaterFetchResumesIt) {
  const LoopbackServer server;
  const std::string content = patterned(kFileSize);
  server.writeFile("fw.bin", content);
  const auto part = server.scratch() / "fw.bin.part";
  DownloadSettings settings = quickSettings();
  // No resumes, so the stall ends this fetch as timedOut and the 1000 bytes received stay in the
  // part file.
  settings.resumeAttempts = 0;

  const auto stalled = fetchToFile(server.url("/stall-once/fw.bin"), settings, part);
  EXPECT_EQ(stalled.error, DownloadError::timedOut);
  EXPECT_THAT(stalled.message, HasSubstr("timed out"));
  EXPECT_EQ(readFile(part), content.substr(0, kFileSize / 2));

  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> reports;
  // The part file already holds 1000 bytes, so this fetch asks for bytes=1000- and the server
  // answers without stalling. The callback returns true to keep going.
  const auto resumed = fetchToFile(server.url("/stall-once/fw.bin"), settings, part, [&](auto done, auto total) {
    reports.emplace_back(done, total);
    return true;
  });
  ASSERT_TRUE(resumed.ok()) << resumed.message;
  EXPECT_EQ(readFile(part), content);
  EXPECT_THAT(rangesAsked(server), ::testing::ElementsAre("", "bytes=1000-"));
  // Progress counts the whole file, the part that was already there included.
  ASSERT_FALSE(reports.empty());
  // The first report already counts the 1000 bytes already there, and the last gives done and
  // total as 2000.
  EXPECT_GE(reports.front().first, kFileSize / 2);
  EXPECT_EQ(reports.back(), std::make_pair(std::uint64_t{kFileSize}, std::optional<std::uint64_t>(kFileSize)));
}

TEST(Download, ServerIgnoringTheRangeReplacesThePartFile) {
  const LoopbackServer server;
  const std::string content = patterned(kFileSize);
  server.writeFile("fw.bin", content);
  const auto part = server.scratch() / "fw.bin.part";
  // A 700-byte part file: the range is asked for, but the server sends the whole file, which
  // replaces the stale bytes instead of being appended.
  writeFile(part, std::string(700, 'x'));

  const auto result = fetchToFile(server.url("/no-range/fw.bin"), quickSettings(), part);

  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(readFile(part), content);
  EXPECT_EQ(result.bytes, kFileSize);
  EXPECT_THAT(rangesAsked(server), ::testing::ElementsAre("bytes=700-"));
}

// A part file as long as the file or longer (stopped just before it was renamed, or the file
// got shorter on the server) cannot be resumed: the server answers 416, and it starts over.
TEST(Download, PartFileBeyondTheFileStartsOver) {
  const LoopbackServer server;
  const std::string content = patterned(kFileSize);
  server.writeFile("fw.bin", content);
  const auto part = server.scratch() / "fw.bin.part";
  writeFile(part, std::string(kFileSize + 500, 'x'));

  const auto result = fetchToFile(server.url("/fw.bin"), quickSettings(), part);

  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(readFile(part), content);
  // The request for bytes=2500- gets 416, and the fetch asks again with no range.
  EXPECT_THAT(rangesAsked(server), ::testing::ElementsAre("bytes=2500-", ""));
}

TEST(Download, ProgressAnsweringFalseCancels) {
  const LoopbackServer server;
  const auto part = server.scratch() / "big.part";
  // The callback returns false once done reaches 1 MiB. reportsAfterStop counts any report after
  // that, so the test shows the callback is not called again and the part file stays under the
  // size limit.
  constexpr std::uint64_t kStopAt = 1024 * 1024;
  std::uint64_t lastReport = 0;
  int reportsAfterStop = 0;

  const auto result = fetchToFile(server.url("/big-unannounced"), quickSettings(), part, [&](auto done, auto) {
    reportsAfterStop += lastReport >= kStopAt ? 1 : 0;
    lastReport = done;
    return done < kStopAt;
  });

  EXPECT_EQ(result.error, DownloadError::cancelled);
  EXPECT_THAT(result.message, HasSubstr("cancelled"));
  EXPECT_EQ(reportsAfterStop, 0);
  EXPECT_LT(std::filesystem::file_size(part), kDownloadSizeLimit);
}

}  // namespace
}  // namespace korvane
