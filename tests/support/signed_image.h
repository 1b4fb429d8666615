// Signed BIN images in tests. Every test signs with the RSA-3072 key of tests/data (a test
// key, not a secret); making a fresh key would cost every test process a second or more.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "sim/test_image.h"

namespace korvane::testing {

inline const sim::SigningKey& testSigningKey() {
  static const sim::SigningKey key = [] {
#ifdef KORVANE_TEST_DATA_DIR
    std::string error;
    if (auto loaded = sim::SigningKey::load(KORVANE_TEST_DATA_DIR "/test_signing_key.pem", error)) return *loaded;
#endif
    auto made = sim::SigningKey::generate();
    if (!made) std::abort();  // OpenSSL cannot make RSA keys: no test can run
    return *made;
  }();
  return key;
}

inline Bytes signedTestImage(const sim::ImageSpec& imageSpec) {
  return sim::makeSignedImage(imageSpec, testSigningKey());
}

// A BIN image signed with the shared key: `size` firmware bytes, with the dock's version
// marker when a version is given, e.g. signedTestImage(1000, 0x0201).
inline Bytes signedTestImage(std::size_t size, std::optional<std::uint16_t> version = std::nullopt,
                             sim::ImagePattern pattern = sim::ImagePattern::Mixed) {
  sim::ImageSpec imageSpec;
  imageSpec.size = size;
  imageSpec.version = version;
  imageSpec.pattern = pattern;
  return signedTestImage(imageSpec);
}

}  // namespace korvane::testing
