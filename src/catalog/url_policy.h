// Which addresses the catalog and its firmware may come from, and how an entry's address is
// read against the catalog's own. HTTPS everywhere; plain HTTP only to this machine's own
// loopback address; file:// only for what a file:// catalog names.
#pragma once

#include <optional>
#include <string>

namespace korvane {

// Where an address was found: on the command line or in a configuration file (a catalog's
// own address), or in a catalog that came from a file:// address (file:// entries allowed).
struct UrlContext {
  bool fileAllowed = false;
};

// Why `url` may not be fetched, as a sentence for the user ("Refused http://...: plain HTTP is
// only allowed to this machine's loopback address; use https://."); nothing when it may.
// Also applied to every redirect.
std::optional<std::string> urlRefusal(const std::string& url, const UrlContext& context);

// `reference` read against `base` (RFC 3986): an absolute reference as it is, a relative one
// resolved against the catalog's address. Nothing when either cannot be parsed.
std::optional<std::string> resolveUrl(const std::string& base, const std::string& reference);

// The address of a catalog's detached signature: its path with ".sig" added (a query or a
// fragment stays where it is). Nothing when `url` cannot be parsed.
std::optional<std::string> signatureUrl(const std::string& url);

// True when `url` is a file:// address.
bool isFileUrl(const std::string& url);

}  // namespace korvane
