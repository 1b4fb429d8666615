/*
 * Checks make-image's settings one at a time and returns usage status 2 at the first bad one, so
 * nothing is written unless every argument passes. It then obtains a signing key, builds the
 * signed image from the ImageSpec and writes it in binary. Key failures and write failures give
 * status 1 instead.
 */
#include "sim/launcher/make_image_command.h"

#include <fstream>
#include <iostream>
#include <limits>

#include "sim/image_marker.h"
#include "sim/launcher/numbers.h"
#include "sim/signing_key.h"
#include "sim/test_image.h"

namespace korvane::sim {
namespace {

constexpr int kMakeImageUsageError = 2;
constexpr int kFileFailure = 1;
// Largest accepted --size: 16 * 1024 * 1024 = 16777216 bytes.
constexpr std::size_t kLargestImage = 16 * 1024 * 1024;

// Prints the message with the subcommand's prefix and returns the usage status, so a caller can
// simply `return wrong(...)`.
int wrong(const std::string& message) {
  std::cerr << "korvane-vad-sim make-image: " << message << "\n";
  return kMakeImageUsageError;
}

// --key loads that file. Otherwise a fresh key is generated, and it is saved only when --new-key
// names a path, so without either option the key is used once and discarded. On failure the reason
// is left in error.
std::optional<SigningKey> signingKey(const MakeImageSettings& settings, std::string& error) {
  if (!settings.key.empty()) return SigningKey::load(settings.key, error);
  auto key = SigningKey::generate();
  if (!key) {
    error = "cannot generate a signing key";
    return std::nullopt;
  }
  if (!settings.newKey.empty() && !key->save(settings.newKey, error)) return std::nullopt;
  return key;
}

}  // namespace

int makeImage(const MakeImageSettings& settings) {
  ImageSpec imageSpec;
  const auto size = parseNumber(settings.size);
  // Zero is refused along with unparsable or oversized text; "0x1000" passes as 4096.
  if (!size || *size == 0 || *size > kLargestImage) {
    return wrong("--size must be a number of bytes from 1 to " + std::to_string(kLargestImage) + ", got '" +
                 settings.size + "'");
  }
  imageSpec.size = static_cast<std::size_t>(*size);
  const auto pattern = parseImagePattern(settings.pattern);
  if (!pattern) return wrong("--pattern must be random, zeros, ff or mixed, got '" + settings.pattern + "'");
  imageSpec.pattern = *pattern;
  if (!settings.version.empty()) {
    const auto version = parseNumber(settings.version);
    // 0xFFFF is accepted and 0x10000 is refused.
    if (!version || *version > std::numeric_limits<std::uint16_t>::max()) {
      return wrong("--version must be a 16-bit number such as 0x1234, got '" + settings.version + "'");
    }
    // The version marker occupies kImageMarkerLength bytes of the firmware, so a smaller image
    // cannot carry one; without a version, any size from 1 up is allowed.
    if (imageSpec.size < kImageMarkerLength) {
      return wrong("an image with a version needs --size of at least " + std::to_string(kImageMarkerLength));
    }
    imageSpec.version = static_cast<std::uint16_t>(*version);
  }
  const auto seed = parseNumber(settings.seed);
  // Accepts values up to 4294967295; the default "1" always passes.
  if (!seed || *seed > std::numeric_limits<std::uint32_t>::max()) return wrong("--seed must be a 32-bit number");
  imageSpec.seed = static_cast<std::uint32_t>(*seed);

  std::string error;
  const auto key = signingKey(settings, error);
  if (!key) {
    std::cerr << "korvane-vad-sim make-image: " << error << "\n";
    return kFileFailure;
  }
  const auto image = makeSignedImage(imageSpec, *key);
  // Opening truncates an existing file. A failed open leaves the stream failed, which makes the
  // write do nothing, so the single check below catches both cases.
  std::ofstream out(settings.output, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!out) {
    std::cerr << "korvane-vad-sim make-image: cannot write " << settings.output << "\n";
    return kFileFailure;
  }
  // The version is echoed as typed, e.g. "version 0x1234", rather than being reformatted.
  std::cerr << "korvane-vad-sim: wrote " << settings.output.string() << " (" << image.size() << " bytes: firmware "
            << imageSpec.size << " bytes, pattern " << imagePatternName(imageSpec.pattern) << ", "
            << (imageSpec.version ? "version " + settings.version : std::string("no version marker")) << ")\n";
  return 0;
}

}  // namespace korvane::sim
