// Which catalog entry a dock gets with --latest: the newest entry for its USB IDs, taken only
// when it is newer than the dock's own version; an older one only when asked (allowOlder), the
// one the dock already runs only when asked (reinstall).
#pragma once

#include <cstdint>
#include <optional>

#include "catalog/catalog.h"

namespace korvane {

struct LatestRules {
  bool allowOlder = false;
  bool reinstall = false;
};

enum class LatestVerdict {
  update,     // `entry` goes to the dock
  upToDate,   // the dock runs the newest (or a newer) firmware: nothing to do
  noFirmware  // the catalog has no entry for the dock's IDs
};

struct LatestChoice {
  LatestVerdict verdict = LatestVerdict::noFirmware;
  const CatalogEntry* entry = nullptr;  // the newest entry for the dock, whatever the verdict
};

// The newest entry that applies to `id` (the later one in the catalog on equal versions).
const CatalogEntry* newestEntryFor(const Catalog& catalog, UsbId id);

LatestChoice chooseLatest(const Catalog& catalog, UsbId id, std::uint16_t dockVersion, LatestRules rules);

}  // namespace korvane
