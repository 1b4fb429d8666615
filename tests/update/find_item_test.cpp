/*
 * Checks findItemFromDict against report texts parsed with nlohmann JSON, each checked against a
 * set of criteria, as one parameterized table plus a single plain test. The cases pin down its
 * rules. Only text values match, by case-sensitive substring. Nested maps are not searched, and
 * only the first map of an array is followed. The first array holding a map decides the outcome.
 * The found item stores the wanted text for keys it tested and copies other text values met after
 * the pass.
 */
#include "update/find_item.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using nlohmann::json;

// nlohmann objects are visited in key order, which fixes "visited first" in these cases.
struct FindCase {
  // Becomes the case's test name through the instantiation's name generator, so it must be unique
  // and hold only letters, digits and underscores.
  const char* name;
  // Parsed anew on each run, so invalid JSON here makes json::parse throw instead of failing the
  // comparison.
  const char* report;
  // Each pair gives a key and text its value must contain; every pair must pass.
  ReportCriteria criteria;
  // std::nullopt when no item may be found.
  std::optional<ReportItem> expected;
};

// A vendor_id_key containing "0x3171" passes, so "id 0x3171 by Korvane" matches while "0x3172" and
// "0X3171" do not.
const ReportCriteria kDock{{"vendor_id_key", "0x3171"}};

class FindItemTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindItemTest, GivesTheItemOfTheRules) {
  const auto& c = GetParam();
  // Comparing whole optionals checks both whether an item was found and every key it holds.
  EXPECT_EQ(findItemFromDict(json::parse(c.report), c.criteria), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindItemTest,
    ::testing::Values(
        FindCase{"EmptyMapGivesNothing", "{}", kDock, std::nullopt},
        FindCase{"SubstringMatchStoresWantedText", R"({"vendor_id_key": "id 0x3171 by Korvane"})", kDock,
                 ReportItem{{"vendor_id_key", "0x3171"}}},
        // "a_name" is visited first: the test passes there, and vendor_id_key is copied later.
        FindCase{"KeyVisitedAfterThePassIsCopiedInFull", R"({"a_name": "Dock", "vendor_id_key": "0x3171 Korvane"})",
                 kDock, ReportItem{{"vendor_id_key", "0x3171 Korvane"}}},
        // vendor_id_key is visited first: its own entry is not copied; "z_name" is.
        FindCase{"KeyVisitedFirstKeepsWantedText", R"({"vendor_id_key": "0x3171 Korvane", "z_name": "Dock"})", kDock,
                 ReportItem{{"vendor_id_key", "0x3171"}, {"z_name", "Dock"}}},
        FindCase{"DifferentLastDigitGivesNothing", R"({"name": "Dock", "vendor_id_key": "0x3172"})", kDock,
                 std::nullopt},
        FindCase{"MatchIsCaseSensitive", R"({"vendor_id_key": "0X3171"})", kDock, std::nullopt},
        FindCase{"NumberValueNeverMatches", R"({"vendor_id_key": 12657})", kDock, std::nullopt},
        FindCase{"EmptyWantedMatchesAnyText", R"({"vendor_id_key": "anything"})", ReportCriteria{{"vendor_id_key", ""}},
                 ReportItem{{"vendor_id_key", ""}}},
        FindCase{"EmptyWantedStillNeedsAText", R"({"vendor_id_key": null})", ReportCriteria{{"vendor_id_key", ""}},
                 std::nullopt},
        FindCase{"EveryCriterionMustPass", R"({"a": "x", "vendor_id_key": "0x3171"})",
                 ReportCriteria{{"a", "y"}, {"vendor_id_key", "0x3171"}}, std::nullopt},
        FindCase{"NestedMapsAreNotSearched", R"({"child": {"vendor_id_key": "0x3171"}})", kDock, std::nullopt},
        FindCase{"OnlyTheFirstBusIsSearched",
                 R"({"SPThunderboltDataType": [{"vendor_id_key": "0x8086"}, {"vendor_id_key": "0x3171"}]})", kDock,
                 std::nullopt},
        FindCase{"FirstBusMatches", R"({"SPThunderboltDataType": [{"vendor_id_key": "0x3171", "x": 1}, {}]})", kDock,
                 ReportItem{{"vendor_id_key", "0x3171"}}},
        FindCase{
            "ArraysWithoutMapsAreSkipped",
            R"({"a": [1, "two", null], "b": [[{"vendor_id_key": "0x3171"}]], "c": [3, {"vendor_id_key": "0x3171"}]})",
            kDock, ReportItem{{"vendor_id_key", "0x3171"}}},
        // "a" (an array holding a map) is met first and decides, although the map matches.
        FindCase{"ArrayBeforeThePassDecides", R"({"a": [{"other": "x"}], "vendor_id_key": "0x3171"})", kDock,
                 std::nullopt},
        // Once matched, later arrays are skipped and text values are copied.
        FindCase{"ArraysAfterThePassAreSkipped",
                 R"({"name": "Dock", "vendor_id_key": "0x3171", "z": [{"vendor_id_key": "0x8086"}]})", kDock,
                 ReportItem{{"vendor_id_key", "0x3171"}}},
        FindCase{"DeepItemsAreFound",
                 R"({"SPThunderboltDataType": [{"_items": [{"device_name_key": "Dock", "vendor_id_key": "0x3171"}],
                     "vendor_id_key": "0x8086"}]})",
                 kDock, ReportItem{{"vendor_id_key", "0x3171"}}}),
    [](const auto& param) { return std::string(param.param.name); });

// A top-level array gives nothing even though its map would match, so the search needs an object
// at the top.
TEST(FindItem, NonObjectGivesNothing) {
  EXPECT_EQ(findItemFromDict(json::array({{{"vendor_id_key", "0x3171"}}}), kDock), std::nullopt);
}

}  // namespace
}  // namespace korvane
