/*
 * Parses addresses with libcurl's URL API and applies the fetch policy to their scheme and host.
 * It also resolves relative entry addresses and derives signature addresses. Each function parses
 * into its own handle, which a unique_ptr frees with curl_url_cleanup. Parts are read back as
 * std::string copies.
 */
#include "catalog/url_policy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace korvane {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Schemes this build of libcurl does not know are still parsed, so that the policy (not the
// parser) names the reason an ftp:// or gopher:// address is refused.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;

UrlHandle parse(const std::string& url) {
  UrlHandle handle(curl_url());
  // A null handle and an address that libcurl rejects both come back as null, and callers treat
  // that as unparseable.
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), kParseFlags) != CURLUE_OK) return nullptr;
  return handle;
}

std::optional<std::string> partOf(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  // A part the address lacks (no host, for instance) gives nothing. libcurl's string is copied and
  // then released with curl_free.
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string copy(text);
  curl_free(text);
  return copy;
}

std::string lowered(std::string text) {
  // Each byte passes through unsigned char, because std::tolower is undefined for negative char
  // values.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// libcurl gives an IPv6 host in brackets ("[::1]") and writes IPv4 hosts in their normal
// dotted form ("127.1" becomes "127.0.0.1"), so these checks see the address that is used.
bool isLoopbackHost(const std::string& host) {
  if (lowered(host) == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  // Only a bracketed IPv6 literal is left to check; any other name is not loopback.
  if (host.size() < 2 || host.front() != '[' || host.back() != ']') return false;
  in6_addr v6{};
  const std::string inner = host.substr(1, host.size() - 2);
  return ::inet_pton(AF_INET6, inner.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string refusal(const std::string& url, const std::string& reason) { return "Refused " + url + ": " + reason; }

std::optional<std::string> refusalOfScheme(const std::string& url, CURLU* parsed, const UrlContext& context) {
  // Lower-cased so that HTTPS and https are treated alike. A missing scheme becomes empty and
  // reaches the last refusal.
  const std::string scheme = lowered(partOf(parsed, CURLUPART_SCHEME).value_or(""));
  if (scheme == "https") return std::nullopt;
  if (scheme == "http") {
    if (isLoopbackHost(partOf(parsed, CURLUPART_HOST).value_or(""))) return std::nullopt;
    return refusal(url, "plain HTTP is only allowed to this machine's loopback address; use https://.");
  }
  if (scheme == "file") {
    if (context.fileAllowed) return std::nullopt;
    return refusal(url,
                   "a file:// address is only allowed on the command line, in a configuration file or in a "
                   "catalog read from a file, not from a server.");
  }
  return refusal(url, "only https:// addresses are allowed (and http:// to this machine's loopback address).");
}

}  // namespace

std::optional<std::string> urlRefusal(const std::string& url, const UrlContext& context) {
  const UrlHandle parsed = parse(url);
  if (!parsed) return refusal(url, "this is not an address that can be read.");
  return refusalOfScheme(url, parsed.get(), context);
}

std::optional<std::string> resolveUrl(const std::string& base, const std::string& reference) {
  UrlHandle url = parse(base);
  // With a base already set, libcurl reads a relative reference against it (RFC 3986).
  if (!url || curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), kParseFlags) != CURLUE_OK) {
    return std::nullopt;
  }
  // Read back after resolution, so the result is always a whole absolute address.
  return partOf(url.get(), CURLUPART_URL);
}

std::optional<std::string> signatureUrl(const std::string& url) {
  UrlHandle parsed = parse(url);
  if (!parsed) return std::nullopt;
  const auto path = partOf(parsed.get(), CURLUPART_PATH);
  if (!path || curl_url_set(parsed.get(), CURLUPART_PATH, (*path + ".sig").c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  return partOf(parsed.get(), CURLUPART_URL);
}

bool isFileUrl(const std::string& url) {
  const UrlHandle parsed = parse(url);
  return parsed && lowered(partOf(parsed.get(), CURLUPART_SCHEME).value_or("")) == "file";
}

}  // namespace korvane
