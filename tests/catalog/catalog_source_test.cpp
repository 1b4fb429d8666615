/*
 * Tests loadCatalog against a LoopbackServer and entryUrl, which turns an entry's relative file
 * name into a full address. The keys folder passed does not exist, so no signature is required. A
 * load gives either a LoadedCatalog or a CatalogFailure whose problem kind the second test checks.
 */
#include "catalog/catalog_source.h"

#include <gtest/gtest.h>

#include "catalog/loopback_server.h"

namespace korvane {
namespace {

using testing::LoopbackServer;

// One valid entry whose url is the relative name fw.bin; the digests are 64 lowercase hex letters.
const std::string kCatalog = R"({"schema": 1, "firmware": [{"version": "0x0201", "release_date": "2026-11-30",
  "url": "fw.bin", "size": 10, "sha256": ")" +
                             std::string(64, 'a') + R"(", "key_sha256": ")" + std::string(64, 'b') + R"("}]})";

// A catalog that moved (a redirect to another folder) names its files relative to where it is
// now, not to the address configured.
TEST(CatalogSource, EntriesAreReadAgainstWhereTheCatalogWasFound) {
  LoopbackServer server;
  server.writeFile("moved/catalog.json", kCatalog);
  // The configured address is a redirect to moved/catalog.json. LoadedCatalog.url keeps the
  // configured address, yet fw.bin resolves to /moved/fw.bin, where the catalog was actually read.
  const std::string configured = server.url("/redirect?to=" + server.url("/moved/catalog.json"));
  auto loaded = loadCatalog(configured, DownloadSettings{}, CatalogKeys::load("/nonexistent"));
  ASSERT_TRUE(std::holds_alternative<LoadedCatalog>(loaded)) << std::get<CatalogFailure>(loaded).message;
  const auto& catalog = std::get<LoadedCatalog>(loaded);
  EXPECT_EQ(catalog.url, configured);
  const auto address = entryUrl(catalog, catalog.catalog.entries.at(0));
  EXPECT_EQ(address.refusal, "");
  EXPECT_EQ(address.url, server.url("/moved/fw.bin"));
}

TEST(CatalogSource, FailuresAreToldApart) {
  LoopbackServer server;
  // A body that is not JSON is invalid, while a path the server lacks is unreachable.
  server.writeFile("bad.json", "{");
  const auto problemOf = [&](const std::string& path) {
    auto loaded = loadCatalog(server.url(path), DownloadSettings{}, CatalogKeys::load("/nonexistent"));
    return std::get<CatalogFailure>(loaded).problem;
  };
  EXPECT_EQ(problemOf("/bad.json"), CatalogProblem::invalid);
  EXPECT_EQ(problemOf("/missing.json"), CatalogProblem::unreachable);
}

}  // namespace
}  // namespace korvane
