// SHA-256 against the standard's own examples (FIPS 180-2), for each platform's form.
#include <gtest/gtest.h>

#include <string>

#include "catalog/sha256.h"

namespace korvane {
namespace {

// Views the string's characters as bytes. The span covers exactly size() bytes, so the empty case
// hashes zero bytes.
std::string digestOf(const std::string& text) {
  return sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(Sha256, StandardExamples) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Only the first 20 characters of the input go into a failure message, which keeps the
  // million-byte case readable.
  for (const auto& c : cases) EXPECT_EQ(digestOf(c.input), c.digest) << c.input.substr(0, 20);
}

}  // namespace
}  // namespace korvane
