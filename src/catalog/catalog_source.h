// Loading the catalog: fetched from its address (with its signature when catalog keys are
// installed), checked and parsed, the entries' addresses resolved against the catalog's.
#pragma once

#include <string>
#include <variant>

#include "catalog/catalog.h"
#include "catalog/catalog_signature.h"
#include "catalog/download.h"

namespace korvane {

struct LoadedCatalog {
  Catalog catalog;
  std::string url;      // the catalog's own address, as configured
  std::string foundAt;  // where it was fetched from, after redirects: entries are read against it
};

enum class CatalogProblem { unreachable, invalid, signature };

struct CatalogFailure {
  CatalogProblem problem = CatalogProblem::unreachable;
  std::string message;
};

// Fetches and checks the catalog at `url`. A file:// catalog may name file:// entries.
std::variant<LoadedCatalog, CatalogFailure> loadCatalog(const std::string& url, DownloadSettings settings,
                                                        const CatalogKeys& keys);

// The entry's address, resolved against the catalog's and allowed by the URL policy, or why
// not (as a sentence).
struct EntryAddress {
  std::string url;
  std::string refusal;  // empty when the address may be fetched
};
EntryAddress entryUrl(const LoadedCatalog& loaded, const CatalogEntry& entry);

// The settings the catalog's own files are fetched with (file:// allowed for a file:// catalog).
DownloadSettings settingsForCatalog(const std::string& catalogUrl, DownloadSettings settings);

}  // namespace korvane
