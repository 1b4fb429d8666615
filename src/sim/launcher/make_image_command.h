// `korvane-vad-sim make-image`: a signed test image for the virtual dock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace korvane::sim {

struct MakeImageSettings {
  std::filesystem::path output;
  std::string size = "4096";  // firmware image bytes, decimal or 0x
  std::string pattern = "mixed";
  std::string version;  // empty: no version marker
  std::string seed = "1";
  std::filesystem::path key;     // sign with this PEM key
  std::filesystem::path newKey;  // make a fresh key and save it here
};

// 0 on success; 2 for a wrong argument, 1 when a file cannot be read or written.
int makeImage(const MakeImageSettings& settings);

}  // namespace korvane::sim
