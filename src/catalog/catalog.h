// The firmware catalog: a JSON list of signed BIN images with where to fetch each, its size,
// the SHA-256 of the file and of its public-key block, and the controllers it is for. One
// schema number; entries are read strictly, so a catalog with a wrong field is refused
// whole rather than half-used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane {

inline constexpr int kCatalogSchema = 1;

struct UsbId {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  bool operator==(const UsbId&) const = default;
};

struct CatalogEntry {
  std::uint16_t version = 0;  // as the controller's version read gives it
  std::string releaseDate;    // YYYY-MM-DD
  std::string url;            // as written in the catalog (absolute, or relative to it)
  std::uint64_t size = 0;
  std::string sha256;     // of the whole BIN file, 64 lower-case hexadecimal digits
  std::string keySha256;  // of the BIN file's 384-byte public-key block
  std::optional<std::string> notes;
  std::vector<UsbId> usbIds;  // empty: the controller's own (0451:ACE1)

  bool appliesTo(UsbId id) const;
};

struct Catalog {
  int schema = kCatalogSchema;
  std::vector<CatalogEntry> entries;
};

// The catalog in `text`, or why it is refused (one sentence naming the first wrong field,
// e.g. "firmware[2].sha256 must be 64 hexadecimal digits").
std::variant<Catalog, std::string> parseCatalog(const std::string& text);

nlohmann::json catalogJson(const Catalog& catalog);
nlohmann::json entryJson(const CatalogEntry& entry);

// "0x0201" as the documents write versions; parseVersionText takes "0x0201", "0201" or "201".
std::string versionHex(std::uint16_t version);
// "0201": four upper-case digits, as the controller's version read shows versions to people.
std::string versionDigits(std::uint16_t version);
std::optional<std::uint16_t> parseVersionText(const std::string& text);

}  // namespace korvane
