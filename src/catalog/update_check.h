// What "Check for Updates…" of the window asks the catalog, without a window toolkit: the
// configured catalog fetched and checked, and its newest firmware for the dock's controller;
// then that firmware downloaded, checked and cached. Both block: the window runs them on a
// thread of their own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "catalog/catalog.h"
#include "catalog/catalog_source.h"
#include "catalog/firmware_fetch.h"

namespace korvane {

struct UpdateCheck {
  bool configured = false;  // a catalog is configured (korvane-vad.conf)
  std::string problem;      // why there is nothing to offer: how to configure one, or what failed
  std::optional<LoadedCatalog> catalog;
  std::optional<CatalogEntry> newest;  // the newest firmware for the controller (0451:ACE1)
  DownloadSettings settings;
};

// Reads korvane-vad.conf and the catalog keys and fetches the catalog. `keepGoing` (asked about
// once a second) stops the fetch, and the download after it, when it turns false.
UpdateCheck checkForUpdates(std::function<bool()> keepGoing = {});

// The checked newest firmware, from the cache or downloaded.
std::variant<FetchedFirmware, FirmwareFailure> downloadNewest(const UpdateCheck& check,
                                                              const DownloadProgress& progress);

}  // namespace korvane
