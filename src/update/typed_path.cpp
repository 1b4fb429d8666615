/*
 * Turns the text a person typed into the path field into an ordered list of file paths to try,
 * with no duplicates. typedPathCandidates always offers the raw text first. It then trims
 * surrounding white space and either decodes a local file URL or expands a leading tilde with the
 * home folder. The URL check reads the scheme without regard to case, allows an optional
 * "localhost" host and decodes %XX escapes.
 */
#include "update/typed_path.h"

#include <algorithm>
#include <optional>

namespace korvane {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  // The last non-space character exists whenever the first does, so no npos check is needed; for "
  // a b " first is 2, last is 4 and the length is 3, giving "a b".
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded; none when an escape is malformed or decodes to a NUL byte.
std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: a trailing "%4" yields -1 and the whole decode fails,
    // while "%41" becomes 'A'.
    const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

// "file:///p" and "file://localhost/p" give "/p"; anything else is not a local file URL.
std::optional<std::string> localFileUrlPath(std::string_view text) {
  constexpr std::string_view kScheme = "file://";
  if (text.size() < kScheme.size() || !std::equal(kScheme.begin(), kScheme.end(), text.begin(), [](char a, char b) {
        return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
      })) {
    return std::nullopt;
  }
  auto rest = text.substr(kScheme.size());
  if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
  if (!rest.starts_with('/')) return std::nullopt;
  return percentDecoded(rest);
}

std::string homeExpanded(std::string_view path, std::string_view home) {
  // Only a bare "~" or "~/..." is expanded, so "~user/x" is kept as typed; with home "/h", "~/d"
  // gives "/h/d".
  if (home.empty() || !(path == "~" || path.starts_with("~/"))) return std::string(path);
  return std::string(home) + std::string(path.substr(1));
}

}  // namespace

std::vector<std::string> typedPathCandidates(std::string_view typed, std::string_view home) {
  std::vector<std::string> paths;
  const auto add = [&paths](std::string path) {
    // Empty and repeated paths are dropped, so an untrimmed "/a" with no tilde yields one
    // candidate, not two.
    if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
  };
  add(std::string(typed));
  const auto meant = trimmed(typed);
  if (const auto fromUrl = localFileUrlPath(meant)) {
    add(*fromUrl);
  } else if (!meant.starts_with("file:")) {
    add(homeExpanded(meant, home));
  }
  return paths;
}

}  // namespace korvane
