// Signed BIN images in tests. The RSA-3072 key is made once per test process (making one
// takes about a second) and shared by every test.
#pragma once

#include <cstdlib>
#include <optional>

#include "sim/test_image.h"

namespace korvane::testing {

inline const sim::SigningKey& testSigningKey() {
  static const sim::SigningKey key = [] {
    auto made = sim::SigningKey::generate();
    if (!made) std::abort();  // OpenSSL cannot make RSA keys: no test can run
    return *made;
  }();
  return key;
}

inline Bytes signedTestImage(const sim::ImageSpec& spec) { return sim::makeSignedImage(spec, testSigningKey()); }

// A BIN image signed with the shared key: `size` firmware bytes, with the dock's version
// marker when a version is given, e.g. signedTestImage(1000, 0x0201).
inline Bytes signedTestImage(std::size_t size, std::optional<std::uint16_t> version = std::nullopt,
                             sim::ImagePattern pattern = sim::ImagePattern::Mixed) {
  sim::ImageSpec spec;
  spec.size = size;
  spec.version = version;
  spec.pattern = pattern;
  return signedTestImage(spec);
}

}  // namespace korvane::testing
