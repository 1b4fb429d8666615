/*
 * Command-line side of the catalog. openCatalog reads the configuration and keys, loads the
 * catalog and records its address in the JSON document. fetchFirmware resolves one entry's address
 * and gets a checked file through obtainFirmware, and latestJson describes an entry for output. On
 * failure, openCatalog and fetchFirmware call out.fail with a FailureCode mapped from the problem
 * and the step, set the caller's ExitCode and return nothing.
 */
#include "cli/catalog_access.h"

#include "catalog/catalog_config.h"
#include "catalog/firmware_cache.h"
#include "log/plain_text.h"

namespace korvane::cli {
namespace {

FailureCode codeOf(CatalogProblem problem) {
  switch (problem) {
    // The switch has no default, so a new enum value draws a compiler warning; unreachable and
    // out-of-range values reach the return below.
    case CatalogProblem::invalid: return FailureCode::catalogInvalid;
    case CatalogProblem::signature: return FailureCode::catalogSignature;
    case CatalogProblem::unreachable: break;
  }
  return FailureCode::catalogUnreachable;
}

FailureCode codeOf(FirmwareProblem problem) {
  switch (problem) {
    case FirmwareProblem::checksumMismatch: return FailureCode::checksumMismatch;
    case FirmwareProblem::keyMismatch: return FailureCode::keyMismatch;
    case FirmwareProblem::downloadFailed: break;
  }
  return FailureCode::downloadFailed;
}

void noteProblems(const std::vector<std::string>& problems, Output& out) {
  for (const auto& problem : problems) out.note("Note: " + oneLineText(problem));
}

// The download's progress on the terminal's status line: bytes and percent.
DownloadProgress terminalProgress(Output& out, std::uint64_t size) {
  // JSON output, quiet mode or a non-terminal stderr get an empty callback, so nothing is drawn.
  if (out.json() || out.quiet() || !out.err().terminal()) return {};
  return [&out, size](std::uint64_t done, std::optional<std::uint64_t>) {
    // The percentage comes from the entry's size, and the second argument is ignored; a size of
    // zero shows 100 and so avoids a division by zero. Example: 153600 of 307200 bytes shows "50 %
    // (150 of 300 KiB)".
    const auto percent = size == 0 ? 100 : done * 100 / size;
    out.err().show("Downloading firmware: " + std::to_string(percent) + " % (" + std::to_string(done / 1024) + " of " +
                   std::to_string(size / 1024) + " KiB)");
    return true;
  };
}

}  // namespace

std::optional<OpenCatalog> openCatalog(const GlobalOptions& global, Output& out, ExitCode& problem) {
  out.step(steps::kCatalog);
  const CatalogSettings settings = readCatalogSettings();
  noteProblems(settings.problems, out);
  // The command-line catalog in global.catalog wins over the configured one; empty means neither
  // names one.
  const std::string url = !global.catalog.empty() ? global.catalog : settings.catalog.value_or("");
  if (url.empty()) {
    problem = out.fail(failureAt(FailureCode::noCatalog, steps::kCatalog, catalogSetupHint()));
    return std::nullopt;
  }
  OpenCatalog open;
  open.settings.caFile = settings.caFile.value_or("");
  const CatalogKeys keys = CatalogKeys::load(catalogKeysDir());
  noteProblems(keys.problems(), out);
  auto loaded = loadCatalog(url, open.settings, keys);
  if (auto* failure = std::get_if<CatalogFailure>(&loaded)) {
    problem = out.fail(failureAt(codeOf(failure->problem), steps::kCatalog, oneLineText(failure->message)));
    return std::nullopt;
  }
  open.loaded = std::get<LoadedCatalog>(std::move(loaded));
  open.settings = settingsForCatalog(url, open.settings);
  out.document()["catalog"] = {{"url", url}};
  return open;
}

std::optional<FetchedFirmware> fetchFirmware(const OpenCatalog& catalog, const CatalogEntry& entry, Output& out,
                                             ExitCode& problem) {
  out.step(steps::kDownload);
  const auto address = entryUrl(catalog.loaded, entry);
  const auto cacheDir = firmwareCacheDir();
  // Both cases fail the download step before any request is made; the refusal text wins when both
  // apply.
  if (!address.refusal.empty() || !cacheDir) {
    const std::string why = !address.refusal.empty() ? address.refusal : std::string(kNoCacheFolder);
    problem = out.fail(failureAt(FailureCode::downloadFailed, steps::kDownload, oneLineText(why)));
    return std::nullopt;
  }
  auto fetched = obtainFirmware(entry, address.url, catalog.settings, *cacheDir, terminalProgress(out, entry.size));
  // Ends the status line whatever the outcome, before any failure or note is printed.
  out.err().end();
  if (auto* failure = std::get_if<FirmwareFailure>(&fetched)) {
    auto recorded = failureAt(codeOf(failure->problem), steps::kDownload, oneLineText(failure->message));
    // A size, hash or key mismatch also puts the expected and actual values into their own fields
    // of the record.
    if (failure->mismatch) {
      recorded.expected = failure->mismatch->expected;
      recorded.actual = failure->mismatch->actual;
    }
    problem = out.fail(std::move(recorded));
    return std::nullopt;
  }
  const auto& firmware = std::get<FetchedFirmware>(fetched);
  out.note(std::string(firmware.fromCache ? "Using the checked firmware in the cache: "
                                          : "Downloaded and checked the firmware: ") +
           oneLineText(firmware.path.string()));
  return firmware;
}

nlohmann::json latestJson(const OpenCatalog& catalog, const CatalogEntry& entry) {
  const auto address = entryUrl(catalog.loaded, entry);
  // Falls back to the entry's own url text when entryUrl gives an empty url.
  return {{"version", versionHex(entry.version)},
          {"url", address.url.empty() ? entry.url : address.url},
          {"sha256", entry.sha256},
          {"release_date", entry.releaseDate}};
}

}  // namespace korvane::cli
