/*
 * Tests parseCatalog, the version text helpers and chooseLatest. parseCatalog gives either a
 * Catalog or a message naming the first thing refused, and entryJson writes an entry back as JSON.
 * chooseLatest takes a catalog, a controller's USB id, the dock's version and LatestRules. It
 * returns the chosen entry and a verdict of update, upToDate or noFirmware.
 */
#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include "catalog/latest_choice.h"

namespace korvane {
namespace {

using nlohmann::json;

const std::string kDigestA(64, 'a');
const std::string kDigestB(64, 'b');

// A complete entry that passes every check; the tests change one field at a time.
json entry(const std::string& version = "0x0201") {
  return {{"version", version}, {"release_date", "2026-11-30"}, {"url", "fw-0201.bin"},
          {"size", 2048},       {"sha256", kDigestA},           {"key_sha256", kDigestB}};
}

json catalogWith(json firmware) { return {{"schema", 1}, {"firmware", std::move(firmware)}}; }

TEST(CatalogParse, ReadsEveryField) {
  json full = entry();
  full["notes"] = "Fixes charging";
  full["usb_ids"] = {"0451:ace1", "0451:ace2"};
  const auto parsed = parseCatalog(catalogWith({full}).dump());
  ASSERT_TRUE(std::holds_alternative<Catalog>(parsed)) << std::get<std::string>(parsed);
  const auto& read = std::get<Catalog>(parsed).entries.at(0);
  EXPECT_EQ(read.version, 0x0201);
  EXPECT_EQ(read.size, 2048u);
  EXPECT_EQ(read.notes, "Fixes charging");
  EXPECT_EQ(read.usbIds.size(), 2u);
  // The round trip keeps the optional notes and usb_ids too.
  EXPECT_EQ(entryJson(read), full);  // written back as it was read
}

// A catalog with one wrong field is refused whole, naming the field.
TEST(CatalogParse, RefusesWhatItCannotTrust) {
  // with sets one field to a bad value and without removes one. Each case pairs a text with a
  // phrase its refusal must contain. For example, "0x201" is refused because the check wants four
  // digits, and 64 uppercase letters are refused as a sha256.
  const auto with = [](const char* key, json value) {
    json e = entry();
    e[key] = std::move(value);
    return catalogWith({e}).dump();
  };
  const auto without = [](const char* key) {
    json e = entry();
    e.erase(key);
    return catalogWith({e}).dump();
  };
  const struct {
    std::string text;
    std::string why;
  } cases[] = {
      {"{not json", "not valid JSON"},
      {json{{"schema", 2}, {"firmware", json::array()}}.dump(), "schema 2"},
      {json{{"firmware", json::array()}}.dump(), "schema is missing"},
      {json{{"schema", 1}}.dump(), "firmware is missing"},
      {"[]", "must be a JSON object"},
      {with("version", "0201"), "firmware[0].version"},
      {with("version", "0x201"), "firmware[0].version"},
      {with("sha256", "ABC"), "firmware[0].sha256"},
      {with("sha256", std::string(64, 'A')), "firmware[0].sha256"},
      {with("key_sha256", 7), "firmware[0].key_sha256"},
      {with("size", 0), "firmware[0].size"},
      {with("size", -5), "firmware[0].size"},
      {with("release_date", "30.11.2026"), "firmware[0].release_date"},
      {with("url", ""), "firmware[0].url"},
      {with("usb_ids", json::array()), "firmware[0].usb_ids"},
      {with("usb_ids", {"0451-ace1"}), "firmware[0].usb_ids"},
      {with("notes", 3), "firmware[0].notes"},
      {with("mirror", "x"), "unknown field mirror"},
      {without("key_sha256"), "firmware[0].key_sha256 is missing"},
  };
  for (const auto& c : cases) {
    const auto parsed = parseCatalog(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
    EXPECT_NE(std::get<std::string>(parsed).find(c.why), std::string::npos)
        << c.text << " gave: " << std::get<std::string>(parsed);
  }
}

// Four hex digits are accepted with or without 0x and in either case, so "ACE1" gives 0xACE1. Five
// digits or a non-hex letter give nullopt. versionDigits writes letters uppercase and without 0x.
TEST(CatalogParse, VersionTextsAsPeopleTypeThem) {
  EXPECT_EQ(parseVersionText("0x0201"), 0x0201);
  EXPECT_EQ(parseVersionText("0201"), 0x0201);
  EXPECT_EQ(parseVersionText("ACE1"), 0xACE1);
  EXPECT_EQ(parseVersionText("12345"), std::nullopt);
  EXPECT_EQ(parseVersionText("v2"), std::nullopt);
  EXPECT_EQ(versionHex(0x0201), "0x0201");
  EXPECT_EQ(versionDigits(0xab01), "AB01");
}

// Entries carry only a version and USB ids; an empty id list stays empty.
Catalog catalogOf(std::initializer_list<std::pair<std::uint16_t, std::vector<UsbId>>> entries) {
  Catalog catalog;
  for (const auto& [version, ids] : entries) {
    CatalogEntry e;
    e.version = version;
    e.usbIds = ids;
    catalog.entries.push_back(e);
  }
  return catalog;
}

TEST(LatestChoice, NewestForTheDockOnlyWhenItIsWanted) {
  const UsbId controller{0x0451, 0xACE1};
  const UsbId other{0x0451, 0xACE2};
  // 0x0300 is for another controller only; 0x0202 is the newest for ours.
  const Catalog catalog = catalogOf({{0x0201, {}}, {0x0202, {controller}}, {0x0300, {other}}, {0x0100, {}}});
  // The first rule flag is --allow-older and the second --reinstall, as the inline comments show.
  // For dock 0x0203, reinstall alone does not go back to 0x0202.
  const struct {
    std::uint16_t dock;
    LatestRules rules;
    LatestVerdict verdict;
  } cases[] = {
      {0x0100, {}, LatestVerdict::update},
      {0x0202, {}, LatestVerdict::upToDate},
      {0x0202, {false, true}, LatestVerdict::update},  // --reinstall
      {0x0203, {}, LatestVerdict::upToDate},           // the dock is newer than the catalog
      {0x0203, {true, false}, LatestVerdict::update},  // --allow-older
      {0x0203, {false, true}, LatestVerdict::upToDate},
  };
  for (const auto& c : cases) {
    const auto choice = chooseLatest(catalog, controller, c.dock, c.rules);
    EXPECT_EQ(choice.verdict, c.verdict) << std::hex << c.dock;
    // Whatever the verdict, the entry chosen for this controller is 0x0202.
    ASSERT_NE(choice.entry, nullptr);
    EXPECT_EQ(choice.entry->version, 0x0202);
  }
  // An id with another vendor, listed nowhere, finds no firmware. For the other controller, its
  // own 0x0300 is the newest.
  EXPECT_EQ(chooseLatest(catalog, UsbId{0x1234, 0x5678}, 0x0100, {}).verdict, LatestVerdict::noFirmware);
  EXPECT_EQ(chooseLatest(catalog, other, 0x0100, {}).entry->version, 0x0300);
}

}  // namespace
}  // namespace korvane
