#include "catalog/url_policy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvane {
namespace {

using ::testing::HasSubstr;

// `reason` is matched as a substring, so a case names only part of the message; the full text is
// pinned by the next test.
struct PolicyCase {
  std::string url;
  bool fileAllowed;
  bool allowed;
  std::string reason;  // a part of the refusal's message
};

TEST(UrlPolicy, AllowsHttpsAndOnlyLoopbackHttpAndFileWhereAllowed) {
  const std::vector<PolicyCase> cases{
      {"https://firmware.example.com/catalog.json", false, true, ""},
      {"HTTPS://Firmware.Example.com/catalog.json", false, true, ""},
      {"http://127.0.0.1:8080/catalog.json", false, true, ""},
      {"http://127.45.6.7/fw.bin", false, true, ""},
      {"http://127.1/fw.bin", false, true, ""},  // libcurl's short form of 127.0.0.1
      {"http://localhost/fw.bin", false, true, ""},
      {"http://LOCALHOST:81/fw.bin", false, true, ""},
      {"http://[::1]:8080/fw.bin", false, true, ""},
      {"http://example.com/x.bin", false, false, "plain HTTP is only allowed to this machine's loopback address"},
      {"http://128.0.0.1/x.bin", false, false, "plain HTTP"},
      {"http://127.0.0.1.example.com/x.bin", false, false, "plain HTTP"},
      {"http://localhost.example.com/x.bin", false, false, "plain HTTP"},
      {"http://[::2]/x.bin", false, false, "plain HTTP"},
      {"file:///srv/firmware/catalog.json", true, true, ""},
      {"file:///srv/firmware/catalog.json", false, false, "file://"},
      {"ftp://example.com/fw.bin", true, false, "only https://"},
      {"gopher://example.com/fw.bin", false, false, "only https://"},
      {"not an address", true, false, "not an address that can be read"},
      {"", false, false, "not an address that can be read"},
      {"https://", false, false, "not an address that can be read"},
  };
  for (const PolicyCase& c : cases) {
    SCOPED_TRACE(c.url + (c.fileAllowed ? " (file allowed)" : ""));
    // The UrlContext here is built from the case's fileAllowed flag alone.
    const auto refusal = urlRefusal(c.url, UrlContext{c.fileAllowed});
    if (c.allowed) {
      EXPECT_EQ(refusal, std::nullopt);
    } else {
      ASSERT_TRUE(refusal.has_value());
      // Every refusal starts with "Refused <url>: ", whatever the reason.
      EXPECT_THAT(*refusal, HasSubstr("Refused " + c.url + ": "));
      EXPECT_THAT(*refusal, HasSubstr(c.reason));
    }
  }
}

TEST(UrlPolicy, RefusalOfPlainHttpIsOneSentenceNamingTheWayOut) {
  EXPECT_EQ(urlRefusal("http://example.com/x.bin", {}),
            "Refused http://example.com/x.bin: plain HTTP is only allowed to this machine's loopback address; use "
            "https://.");
}

struct ResolveCase {
  std::string base;
  std::string reference;
  // nullopt where the base or the reference cannot be parsed.
  std::optional<std::string> expected;
};

TEST(UrlPolicy, ResolvesReferencesAgainstTheCatalogAddress) {
  const std::string catalog = "https://firmware.example.com/vad/catalog.json";
  // A relative reference replaces the last segment "catalog.json", and ".." climbs above vad/. The
  // space becomes %20, and the unclosed IPv6 bracket cannot be parsed.
  const std::vector<ResolveCase> cases{
      {catalog, "fw/2.1.bin", "https://firmware.example.com/vad/fw/2.1.bin"},
      {catalog, "../old/1.0.bin", "https://firmware.example.com/old/1.0.bin"},
      {catalog, "/top.bin", "https://firmware.example.com/top.bin"},
      {catalog, "https://mirror.example.org/a/2.1.bin", "https://mirror.example.org/a/2.1.bin"},
      {catalog, "http://example.com/2.1.bin", "http://example.com/2.1.bin"},  // the policy refuses it later
      {"file:///srv/firmware/catalog.json", "2.1.bin", "file:///srv/firmware/2.1.bin"},
      {"not an address", "2.1.bin", std::nullopt},
      {catalog, "has space.bin", "https://firmware.example.com/vad/has%20space.bin"},
      {catalog, "https://[::1/2.1.bin", std::nullopt},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.base + " + " + c.reference);
    EXPECT_EQ(resolveUrl(c.base, c.reference), c.expected);
  }
}

// The signature sits beside the catalog: ".sig" goes on the path, never after a query.
TEST(UrlPolicy, SignatureAddressAddsToThePath) {
  EXPECT_EQ(signatureUrl("https://fw.example.org/korvane/catalog.json"),
            "https://fw.example.org/korvane/catalog.json.sig");
  // The query stays after ".sig", which is added to the path.
  EXPECT_EQ(signatureUrl("https://fw.example.org/catalog.json?token=abc"),
            "https://fw.example.org/catalog.json.sig?token=abc");
  EXPECT_EQ(signatureUrl("file:///srv/catalog.json"), "file:///srv/catalog.json.sig");
  EXPECT_EQ(signatureUrl("not an address"), std::nullopt);
}

TEST(UrlPolicy, TellsFileAddresses) {
  EXPECT_TRUE(isFileUrl("file:///srv/firmware/catalog.json"));
  // The scheme match ignores case; a bare filesystem path is no file address.
  EXPECT_TRUE(isFileUrl("FILE:///srv/firmware/catalog.json"));
  EXPECT_FALSE(isFileUrl("https://example.com/file.json"));
  EXPECT_FALSE(isFileUrl("/srv/firmware/catalog.json"));
}

}  // namespace
}  // namespace korvane
