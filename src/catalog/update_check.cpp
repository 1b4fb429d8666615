/*
 * Runs the window's update check in two calls. checkForUpdates reads the settings, loads the
 * catalog, picks its newest entry for the controller's IDs and records in problem why it stopped.
 * downloadNewest turns that result into a checked firmware file, or into a downloadFailed failure.
 */
#include "catalog/update_check.h"

#include "catalog/catalog_config.h"
#include "catalog/latest_choice.h"
#include "usb/ids.h"

namespace korvane {

UpdateCheck checkForUpdates(std::function<bool()> keepGoing) {
  UpdateCheck check;
  // Set before anything else so that the catalog fetch already honours it.
  check.settings.keepGoing = std::move(keepGoing);
  const CatalogSettings settings = readCatalogSettings();
  if (!settings.catalog) {
    check.problem = catalogSetupHint();
    return check;
  }
  check.configured = true;
  check.settings.caFile = settings.caFile.value_or("");
  auto loaded = loadCatalog(*settings.catalog, check.settings, CatalogKeys::load(catalogKeysDir()));
  if (auto* failure = std::get_if<CatalogFailure>(&loaded)) {
    check.problem = failure->message;
    return check;
  }
  check.catalog = std::get<LoadedCatalog>(std::move(loaded));
  // Replaced only after a successful load, with settingsForCatalog applied to the loaded catalog's
  // address; downloadNewest uses them as kept here.
  check.settings = settingsForCatalog(check.catalog->url, check.settings);
  if (const auto* newest = newestEntryFor(check.catalog->catalog, UsbId{controllerVendorID, controllerProductID})) {
    check.newest = *newest;
  } else {
    check.problem = "The catalog " + check.catalog->url + " has no firmware for this dock.";
  }
  return check;
}

std::variant<FetchedFirmware, FirmwareFailure> downloadNewest(const UpdateCheck& check,
                                                              const DownloadProgress& progress) {
  const auto noDownload = [](std::string why) {
    return FirmwareFailure{FirmwareProblem::downloadFailed, std::move(why), std::nullopt};
  };
  // Without a catalog or an entry, the reason checkForUpdates recorded becomes the failure
  // message.
  if (!check.catalog || !check.newest) return noDownload(check.problem);
  const auto address = entryUrl(*check.catalog, *check.newest);
  if (!address.refusal.empty()) return noDownload(address.refusal);
  const auto cacheDir = firmwareCacheDir();
  if (!cacheDir) return noDownload(kNoCacheFolder);
  return obtainFirmware(*check.newest, address.url, check.settings, *cacheDir, progress);
}

}  // namespace korvane
