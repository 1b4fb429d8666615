/*
 * Cuts a byte string into groups of groupSize bytes and pads the last group with fill.
 */
#include <algorithm>

#include "protocol/update_sequence.h"

namespace korvane {

std::vector<Bytes> grouper(const Bytes& bytes, std::uint8_t fill, int groupSize) {
  std::vector<Bytes> groups;
  // For example, 10 bytes with groupSize 4 give three groups, the last being bytes 8 and 9
  // followed by two fill bytes. A groupSize below 1 or empty input gives no groups.
  if (groupSize < 1 || bytes.empty()) return groups;
  const auto size = static_cast<std::size_t>(groupSize);
  groups.reserve((bytes.size() + size - 1) / size);
  for (std::size_t offset = 0; offset < bytes.size(); offset += size) {
    const auto end = std::min(offset + size, bytes.size());
    Bytes group(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    group.resize(size, fill);
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace korvane
