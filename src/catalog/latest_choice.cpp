/*
 * Picks the newest catalog entry for a dock's USB IDs and decides from the dock's version and the
 * rules whether to install it.
 */
#include "catalog/latest_choice.h"

namespace korvane {

const CatalogEntry* newestEntryFor(const Catalog& catalog, UsbId id) {
  const CatalogEntry* newest = nullptr;
  for (const auto& entry : catalog.entries) {
    // ">=" lets a later entry with an equal version replace an earlier one.
    if (entry.appliesTo(id) && (newest == nullptr || entry.version >= newest->version)) newest = &entry;
  }
  return newest;
}

LatestChoice chooseLatest(const Catalog& catalog, UsbId id, std::uint16_t dockVersion, LatestRules rules) {
  const CatalogEntry* newest = newestEntryFor(catalog, id);
  if (newest == nullptr) return {LatestVerdict::noFirmware, nullptr};
  // Example: an entry at 0x0120 on a dock at 0x0120 is an update only with reinstall.
  const bool wanted = newest->version > dockVersion || (newest->version == dockVersion && rules.reinstall) ||
                      (newest->version < dockVersion && rules.allowOlder);
  return {wanted ? LatestVerdict::update : LatestVerdict::upToDate, newest};
}

}  // namespace korvane
