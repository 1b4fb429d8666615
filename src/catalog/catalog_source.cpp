#include "catalog/catalog_source.h"

namespace korvane {
namespace {

// Passed on to the signature fetch as well, because signatureFailure receives the same settings.
constexpr std::chrono::seconds kCatalogFetchLimit{60};

std::string unreachableMessage(const std::string& what, const DownloadResult& result) {
  return "Could not fetch the " + what + ": " + result.message;
}

std::optional<CatalogFailure> signatureFailure(const std::string& url, const std::string& body,
                                               const DownloadSettings& settings, const CatalogKeys& keys) {
  // With no keys installed, no signature is fetched at all.
  if (!keys.required()) return std::nullopt;
  std::string signature;
  // When signatureUrl gives nothing, the catalog's own address plus ".sig" is used, so
  // catalog.json becomes catalog.json.sig.
  const auto address = signatureUrl(url).value_or(url + ".sig");
  const auto fetched = fetchToMemory(address, settings, signature);
  if (!fetched.ok()) {
    return CatalogFailure{CatalogProblem::signature, "The catalog " + url +
                                                         " has no signature that could be fetched (" + fetched.message +
                                                         "), and catalog keys are installed."};
  }
  // The signature is checked over the exact fetched bytes, before any parsing.
  if (!keys.verifies(body, signature)) {
    return CatalogFailure{CatalogProblem::signature,
                          "The signature " + address + " does not match the catalog for any installed catalog key."};
  }
  return std::nullopt;
}

}  // namespace

DownloadSettings settingsForCatalog(const std::string& catalogUrl, DownloadSettings settings) {
  settings.context.fileAllowed = isFileUrl(catalogUrl);
  return settings;
}

std::variant<LoadedCatalog, CatalogFailure> loadCatalog(const std::string& url, DownloadSettings settings,
                                                        const CatalogKeys& keys) {
  settings = settingsForCatalog(url, settings);
  settings.wholeTimeout = kCatalogFetchLimit;
  std::string body;
  const auto fetched = fetchToMemory(url, settings, body);
  if (!fetched.ok()) {
    // An oversized catalog counts as invalid, not unreachable, since the server did answer.
    const auto problem =
        fetched.error == DownloadError::tooLarge ? CatalogProblem::invalid : CatalogProblem::unreachable;
    return CatalogFailure{problem, unreachableMessage("catalog", fetched)};
  }
  if (auto failure = signatureFailure(url, body, settings, keys)) return *failure;
  auto parsed = parseCatalog(body);
  if (auto* why = std::get_if<std::string>(&parsed)) {
    return CatalogFailure{CatalogProblem::invalid, "The catalog " + url + " cannot be used: " + *why + "."};
  }
  // Entries are read against where the catalog was found, after its redirects.
  return LoadedCatalog{std::get<Catalog>(std::move(parsed)), url, fetched.finalUrl.empty() ? url : fetched.finalUrl};
}

EntryAddress entryUrl(const LoadedCatalog& loaded, const CatalogEntry& entry) {
  const auto resolved = resolveUrl(loaded.foundAt, entry.url);
  // An unreadable address gives an empty url, with the reason in refusal.
  if (!resolved) return {"", "The catalog's address " + entry.url + " cannot be read."};
  if (auto refusal = urlRefusal(*resolved, UrlContext{isFileUrl(loaded.url)})) return {*resolved, *refusal};
  return {*resolved, ""};
}

}  // namespace korvane
