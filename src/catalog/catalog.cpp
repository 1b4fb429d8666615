/*
 * Turns catalog JSON into Catalog values and back, and formats versions. parseCatalog parses the
 * text without exceptions, then parseDocument and the field helpers throw a Refusal at the first
 * wrong value. parseCatalog catches it and returns its sentence instead of a half-built catalog.
 * entryJson and catalogJson write fields in the same spellings the readers accept.
 */
#include "catalog/catalog.h"

#include <algorithm>
#include <cstdio>
#include <regex>

#include "usb/ids.h"

namespace korvane {
namespace {

using nlohmann::json;

// Thrown only inside this file and caught only by parseCatalog; why is the finished sentence shown
// to the user.
struct Refusal {
  std::string why;
};

// Accepts lower-case digits only, so an upper-case SHA-256 is refused, not silently lowered.
bool isHexDigits(const std::string& text, std::size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// where is the path named in messages, e.g. "firmware[0]", giving "firmware[0].url is missing".
const json& field(const json& object, const std::string& where, const char* name) {
  if (!object.contains(name)) throw Refusal{where + "." + name + " is missing"};
  return object.at(name);
}

std::string textField(const json& object, const std::string& where, const char* name) {
  const json& value = field(object, where, name);
  // A non-string value and an empty string get the same refusal.
  if (!value.is_string() || value.get<std::string>().empty()) {
    throw Refusal{where + "." + name + " must be a non-empty text"};
  }
  return value.get<std::string>();
}

// Exactly 64 digits: a SHA-256 digest written as hexadecimal.
std::string digestField(const json& object, const std::string& where, const char* name) {
  std::string value = textField(object, where, name);
  if (!isHexDigits(value, 64)) {
    throw Refusal{where + "." + name + " must be 64 lower-case hexadecimal digits, not \"" + value + "\""};
  }
  return value;
}

// The regex admits exactly four digits, so the value always fits 16 bits; "0x020a" gives 0x020a,
// that is 522.
std::uint16_t versionField(const json& object, const std::string& where) {
  const std::string text = textField(object, where, "version");
  static const std::regex pattern("0x[0-9a-f]{4}");
  if (!std::regex_match(text, pattern)) {
    throw Refusal{where + ".version must be \"0x\" and four lower-case hexadecimal digits (\"0x020a\"), not \"" + text +
                  "\""};
  }
  return static_cast<std::uint16_t>(std::stoul(text.substr(2), nullptr, 16));
}

// Only the shape is checked by the pattern: four-digit year, month 01 to 12, day 01 to 31; the
// text is kept as written.
std::string dateField(const json& object, const std::string& where) {
  std::string text = textField(object, where, "release_date");
  static const std::regex pattern("[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])");
  if (!std::regex_match(text, pattern)) throw Refusal{where + ".release_date must be a date as YYYY-MM-DD"};
  return text;
}

// A negative or fractional number is not unsigned, so it is refused along with 0.
std::uint64_t sizeField(const json& object, const std::string& where) {
  const json& value = field(object, where, "size");
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0) {
    throw Refusal{where + ".size must be a whole number of bytes above 0"};
  }
  return value.get<std::uint64_t>();
}

// Both halves must be four lower-case digits; "0451:ACE1" does not match.
std::optional<UsbId> parseUsbId(const std::string& text) {
  static const std::regex pattern("([0-9a-f]{4}):([0-9a-f]{4})");
  std::smatch match;
  if (!std::regex_match(text, match, pattern)) return std::nullopt;
  return UsbId{static_cast<std::uint16_t>(std::stoul(match[1], nullptr, 16)),
               static_cast<std::uint16_t>(std::stoul(match[2], nullptr, 16))};
}

// An absent usb_ids yields an empty list, which appliesTo reads as the controller's own ID; a
// present but empty list is refused.
std::vector<UsbId> usbIdsField(const json& object, const std::string& where) {
  std::vector<UsbId> ids;
  if (!object.contains("usb_ids")) return ids;
  const json& list = object.at("usb_ids");
  const std::string name = where + ".usb_ids";
  if (!list.is_array() || list.empty()) throw Refusal{name + " must be a list of IDs such as \"0451:ace1\""};
  for (const json& item : list) {
    // A non-string item and a malformed string get the same refusal.
    const auto id = item.is_string() ? parseUsbId(item.get<std::string>()) : std::nullopt;
    if (!id) throw Refusal{name + " must be a list of IDs such as \"0451:ace1\""};
    ids.push_back(*id);
  }
  return ids;
}

// Unknown keys are refused before any field is read, so a misspelled field such as "sah256" is
// reported as unknown rather than sha256 being reported missing.
CatalogEntry parseEntry(const json& object, const std::string& where) {
  if (!object.is_object()) throw Refusal{where + " must be an object"};
  static const std::vector<std::string> known{"version", "release_date", "url",   "size",
                                              "sha256",  "key_sha256",   "notes", "usb_ids"};
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end())
      throw Refusal{where + " has an unknown field " += key};
  }
  CatalogEntry entry;
  entry.version = versionField(object, where);
  entry.releaseDate = dateField(object, where);
  entry.url = textField(object, where, "url");
  entry.size = sizeField(object, where);
  entry.sha256 = digestField(object, where, "sha256");
  entry.keySha256 = digestField(object, where, "key_sha256");
  // notes is optional; when present it must be a string, and an empty one is kept.
  if (object.contains("notes")) {
    if (!object.at("notes").is_string()) throw Refusal{where + ".notes must be a text"};
    entry.notes = object.at("notes").get<std::string>();
  }
  entry.usbIds = usbIdsField(object, where);
  return entry;
}

// The schema is checked before the firmware list, so a newer catalog is refused with both schema
// numbers in the message.
Catalog parseDocument(const json& document) {
  if (!document.is_object()) throw Refusal{"the catalog must be a JSON object"};
  const json& schema = field(document, "the catalog", "schema");
  if (!schema.is_number_integer()) throw Refusal{"the catalog's schema must be a number"};
  if (schema.get<long long>() != kCatalogSchema) {
    throw Refusal{"the catalog has schema " + schema.dump() + "; this program reads schema " +
                  std::to_string(kCatalogSchema)};
  }
  const json& list = field(document, "the catalog", "firmware");
  if (!list.is_array()) throw Refusal{"the catalog's firmware must be a list"};
  Catalog catalog;
  // Entries are read in order and the first bad one ends the parse; an empty list gives a catalog
  // with no entries.
  for (std::size_t i = 0; i < list.size(); ++i) {
    catalog.entries.push_back(parseEntry(list[i], "firmware[" + std::to_string(i) + "]"));
  }
  return catalog;
}

// Ten bytes hold "vvvv:pppp" and the terminating zero.
std::string usbIdText(UsbId id) {
  char text[10];
  std::snprintf(text, sizeof text, "%04x:%04x", id.vendor, id.product);
  return text;
}

}  // namespace

// No listed IDs means the entry is for the built-in controller ID only.
bool CatalogEntry::appliesTo(UsbId id) const {
  if (usbIds.empty()) return id == UsbId{controllerVendorID, controllerProductID};
  return std::find(usbIds.begin(), usbIds.end(), id) != usbIds.end();
}

std::variant<Catalog, std::string> parseCatalog(const std::string& text) {
  const json document = json::parse(text, nullptr, false);
  // The parse was asked not to throw, so invalid JSON comes back as a discarded value.
  if (document.is_discarded()) return std::string("the catalog is not valid JSON");
  try {
    return parseDocument(document);
  } catch (const Refusal& refusal) {
    return refusal.why;
  }
}

// Seven bytes: "0x", four digits and the terminating zero.
std::string versionHex(std::uint16_t version) {
  char text[7];
  std::snprintf(text, sizeof text, "0x%04x", version);
  return text;
}

std::string versionDigits(std::uint16_t version) {
  char text[5];
  std::snprintf(text, sizeof text, "%04X", version);
  return text;
}

// Takes one to four digits of either case, with or without 0x or 0X, so "201" gives 0x0201; more
// than four digits is refused, so the value fits 16 bits.
std::optional<std::uint16_t> parseVersionText(const std::string& text) {
  static const std::regex pattern("(0[xX])?([0-9a-fA-F]{1,4})");
  std::smatch match;
  if (!std::regex_match(text, match, pattern)) return std::nullopt;
  return static_cast<std::uint16_t>(std::stoul(match[2], nullptr, 16));
}

json entryJson(const CatalogEntry& entry) {
  json object{{"version", versionHex(entry.version)},
              {"release_date", entry.releaseDate},
              {"url", entry.url},
              {"size", entry.size},
              {"sha256", entry.sha256},
              {"key_sha256", entry.keySha256}};
  // Optional fields are written only when present, so reading the output back gives the same
  // entry.
  if (entry.notes) object["notes"] = *entry.notes;
  if (!entry.usbIds.empty()) {
    json ids = json::array();
    for (const auto id : entry.usbIds) ids.push_back(usbIdText(id));
    object["usb_ids"] = std::move(ids);
  }
  return object;
}

json catalogJson(const Catalog& catalog) {
  json list = json::array();
  for (const auto& entry : catalog.entries) list.push_back(entryJson(entry));
  return json{{"schema", catalog.schema}, {"firmware", std::move(list)}};
}

}  // namespace korvane
