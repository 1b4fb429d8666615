#include "update/typed_path.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using Paths = std::vector<std::string>;

TEST(TypedPath, TheTextAsTypedFirstThenWhatWasMeant) {
  const struct {
    const char* typed;
    Paths paths;
  } cases[] = {
      {"/tmp/x.bin", {"/tmp/x.bin"}},
      {"  /tmp/x.bin \n", {"  /tmp/x.bin \n", "/tmp/x.bin"}},
      {"~/Downloads/x.bin", {"~/Downloads/x.bin", "/home/ana/Downloads/x.bin"}},
      {" ~/x.bin", {" ~/x.bin", "/home/ana/x.bin"}},
      {"~", {"~", "/home/ana"}},
      {"~bob/x.bin", {"~bob/x.bin"}},  // another account's home is not guessed
      {"file:///tmp/my%20firmware.bin", {"file:///tmp/my%20firmware.bin", "/tmp/my firmware.bin"}},
      {"FILE://localhost/tmp/%C3%A9.bin", {"FILE://localhost/tmp/%C3%A9.bin", "/tmp/\xc3\xa9.bin"}},
      {"file://server/share/x.bin", {"file://server/share/x.bin"}},  // not a local file
      {"file:///tmp/bad%zz.bin", {"file:///tmp/bad%zz.bin"}},        // a broken escape
      {"file:///tmp/nul%00.bin", {"file:///tmp/nul%00.bin"}},        // a NUL byte is never made
      {"file:///tmp/%7E/x.bin", {"file:///tmp/%7E/x.bin", "/tmp/~/x.bin"}},
      {"   ", {"   "}},  // spaces alone: no second guess, so the written refusal follows
  };
  for (const auto& c : cases) EXPECT_EQ(typedPathCandidates(c.typed, "/home/ana"), c.paths) << c.typed;
}

TEST(TypedPath, WithoutAHomeATildeIsTakenLiterally) { EXPECT_EQ(typedPathCandidates("~/x.bin", ""), Paths{"~/x.bin"}); }

}  // namespace
}  // namespace korvane
