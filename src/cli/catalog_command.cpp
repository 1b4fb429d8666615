// korvane-vad catalog: the catalog's entries, newest first, and for each attached dock its
// version and whether the catalog has a newer firmware for it. korvane-vad catalog add:
// writes the entry for a BIN file into a catalog file, with its size and both digests
// computed, so that a folder of BIN files on any web server becomes a catalog.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalog/latest_choice.h"
#include "catalog/sha256.h"
#include "cli/catalog_access.h"
#include "cli/checked_file.h"
#include "cli/commands.h"
#include "cli/controller_report.h"
#include "cli/device_session.h"
#include "log/plain_text.h"
#include "protocol/bin_image.h"
#include "update/parallel_runs.h"
#include "usb/ids.h"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;

// Sorts pointers rather than copies of the entries, newest version first; stable_sort keeps
// entries with equal versions in the order the catalog lists them. Each entry then goes both into
// the JSON "firmware" array and into one padded text row.
void printEntries(const OpenCatalog& open, Output& out) {
  std::vector<const CatalogEntry*> entries;
  for (const auto& entry : open.loaded.catalog.entries) entries.push_back(&entry);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const CatalogEntry* a, const CatalogEntry* b) { return a->version > b->version; });
  // Assigning an empty array first means "firmware" is present as [] even when the catalog has no
  // entries.
  auto& list = out.document()["firmware"] = nlohmann::json::array();
  out.line("Catalog: " + oneLineText(open.loaded.url));
  out.line(entries.empty() ? "The catalog lists no firmware." : "VERSION  RELEASED    SIZE      NOTES");
  for (const auto* entry : entries) {
    list.push_back(entryJson(*entry));
    char line[64];
    // The fixed widths line the values up under the heading printed just before; snprintf cuts a
    // row longer than the 64-byte buffer rather than writing past it.
    std::snprintf(line, sizeof line, "%-8s %-11s %-9llu ", versionHex(entry->version).c_str(),
                  entry->releaseDate.c_str(), static_cast<unsigned long long>(entry->size));
    // Notes are flattened to one line by oneLineText; a missing note prints as "-".
    out.line(line + oneLineText(entry->notes.value_or("-")));
  }
}

// Absent values become JSON null rather than being left out: an empty serial number, a version
// that was not read, or no catalog entry for the dock's USB ID.
nlohmann::json dockJson(const USBDevice& device, const std::optional<std::string>& version, const CatalogEntry* newest,
                        bool newer) {
  return {{"location", device.location},
          {"serial", device.serial.empty() ? nlohmann::json(nullptr) : nlohmann::json(device.serial)},
          {"version", version ? nlohmann::json(versionJson(*version)) : nlohmann::json(nullptr)},
          {"newest", newest ? nlohmann::json(versionHex(newest->version)) : nlohmann::json(nullptr)},
          {"update_available", newer}};
}

// The cases are tested in this order: version not read, then no entry for the dock, then newer or
// up to date.
std::string dockLine(const USBDevice& device, const std::optional<std::string>& version, const CatalogEntry* newest,
                     bool newer) {
  const std::string where = oneLineText(dockLabel(device));
  if (!version) return where + ": version not read";
  if (newest == nullptr) return where + ": " + *version + ", the catalog has no firmware for it";
  if (newer) return where + ": " + *version + ", newer firmware available: " + versionHex(newest->version);
  return where + ": " + *version + ", up to date";
}

void printDocks(const OpenCatalog& open, Output& out) {
  // A single DeviceSession serves every controller: each one's version is read, and the newest
  // entry for its vendor and product ID is looked up.
  const auto session = DeviceSession::start();
  auto& list = out.document()["docks"] = nlohmann::json::array();
  for (const auto& device : session.controllers()) {
    const auto version = session.readVersion(device).version;
    const CatalogEntry* newest = newestEntryFor(open.loaded.catalog, UsbId{device.vendorId, device.productId});
    const auto number = version ? parseVersionText(*version) : std::nullopt;
    // Newer only when an entry exists, the version text parses and the entry's number is strictly
    // greater; an entry with the same version counts as up to date.
    const bool newer = newest != nullptr && number && newest->version > *number;
    list.push_back(dockJson(device, version, newest, newer));
    out.line(dockLine(device, version, newest, newer));
  }
  // Every controller pushes one element, so an empty list means no controller was found.
  if (list.empty()) out.note("No dock is attached.");
}

std::string today() {
  // system_clock counts from the Unix epoch, so flooring to whole days gives the UTC date, which
  // is formatted as YYYY-MM-DD in a buffer with room to spare.
  const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day date{days};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return text;
}

// The catalog file as it stands (an empty catalog when it does not exist), or why not.
std::variant<Catalog, std::string> readCatalogFile(const fs::path& path) {
  std::error_code error;
  // The error_code overload does not throw: a failed check reads as a missing file and yields an
  // empty catalog.
  if (!fs::exists(path, error)) return Catalog{};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that could not be opened leaves the stream failed, and this reports it as unreadable
  // rather than passing on empty text.
  if (!in) return std::string("it cannot be read");
  return parseCatalog(text.str());
}

// Written whole beside the old file and renamed over it, so a reader (the web server) never
// sees half a catalog; a fresh temporary name (never one a link could be planted at), the old
// file's mode (else readable by all, as published files are), and on disk before the rename.
bool writeCatalogFile(const fs::path& path, const Catalog& catalog) {
  // The temporary file sits in the target's own directory so the rename stays on one filesystem;
  // mkstemp replaces the Xs in place, which is why a mutable string is used.
  std::string temporary =
      (path.parent_path().empty() ? fs::path(".") : path.parent_path()).string() + "/.korvane-catalog-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  struct stat old {};
  // Masking with 07777 keeps every permission bit of the old file; with no old file the mode is
  // 0644.
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  const std::string text = catalogJson(catalog).dump(2) + "\n";
  // The steps short-circuit in order: chmod, then one write that must take the whole text (a short
  // write counts as failure), then fsync.
  const bool written = ::fchmod(fd, mode) == 0 &&
                       ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  // On any failure the temporary file is removed, and the old catalog is left as it was.
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Size and SHA-256 cover the whole file; keySha256 covers only the kKeyBlockLength bytes starting
// at kPublicKeyOffset. An empty --release-date becomes today's date and empty notes stay absent.
std::optional<CatalogEntry> entryFor(const CatalogAddOptions& options, const Bytes& bytes, Output& out,
                                     ExitCode& problem) {
  CatalogEntry entry;
  const auto version = parseVersionText(options.version);
  if (!version) {
    problem = out.fail(failureAt(
        FailureCode::usage, steps::kArguments,
        "--firmware-version needs four hexadecimal digits such as 0201, not " + oneLineText(options.version)));
    return std::nullopt;
  }
  entry.version = *version;
  entry.releaseDate = options.releaseDate.empty() ? today() : options.releaseDate;
  entry.url = options.url;
  entry.size = bytes.size();
  entry.sha256 = sha256Hex(bytes);
  entry.keySha256 = sha256Hex(std::span(bytes).subspan(kPublicKeyOffset, kKeyBlockLength));
  if (!options.notes.empty()) entry.notes = options.notes;
  return entry;
}

// The new entry read back as a reader of the catalog reads it: its fields checked (dates,
// IDs) and its USB IDs taken from their text.
std::variant<Catalog, std::string> readBack(const CatalogEntry& entry, const std::vector<std::string>& usbIds) {
  // The entry is wrapped in a one-entry catalog document and parsed by the catalog parser; usb_ids
  // is set only when --usb-id was given, otherwise the parser's default applies.
  nlohmann::json object = entryJson(entry);
  if (!usbIds.empty()) object["usb_ids"] = usbIds;
  return parseCatalog(nlohmann::json{{"schema", kCatalogSchema}, {"firmware", {object}}}.dump());
}

}  // namespace

ExitCode catalogCommand(const GlobalOptions& global, Output& out) {
  ExitCode problem = ExitCode::Success;
  // A failure to open the catalog is already recorded in the output by openCatalog, so only its
  // exit code is returned.
  const auto open = openCatalog(global, out, problem);
  if (!open) return problem;
  printEntries(*open, out);
  printDocks(*open, out);
  // Success even when no dock is attached; that case is only a note.
  return ExitCode::Success;
}

ExitCode catalogAddCommand(const CatalogAddOptions& options, Output& out) {
  ExitCode problem = ExitCode::Success;
  // The order matters: the file is checked first, then the entry is built and validated, and only
  // then is the catalog file read and rewritten, so a bad input never touches the catalog.
  const auto bytes = loadCheckedFile(options.file, out, problem);
  if (!bytes) return problem;
  auto entry = entryFor(options, *bytes, out, problem);
  if (!entry) return problem;
  const auto checked = readBack(*entry, options.usbIds);
  if (const auto* why = std::get_if<std::string>(&checked)) {
    return out.fail(failureAt(FailureCode::usage, steps::kArguments, "The entry cannot be written: " + *why));
  }
  // The entry stored is the one parsed back, so the file holds exactly what a reader would get,
  // USB IDs included.
  entry = std::get<Catalog>(checked).entries.front();
  auto current = readCatalogFile(options.catalogFile);
  if (const auto* why = std::get_if<std::string>(&current)) {
    return out.fail(failureAt(FailureCode::catalogInvalid, steps::kCatalog,
                              "The catalog file " + oneLineText(options.catalogFile) + " cannot be used: " + *why));
  }
  auto& catalog = std::get<Catalog>(current);
  std::erase_if(catalog.entries,
                [&](const CatalogEntry& e) { return e.url == entry->url || e.sha256 == entry->sha256; });
  // Appended at the end; the file is not kept sorted, since listing sorts by version.
  catalog.entries.push_back(*entry);
  if (!writeCatalogFile(options.catalogFile, catalog)) {
    return out.fail(failureAt(FailureCode::failed, steps::kCatalog,
                              "Could not write the catalog file " + oneLineText(options.catalogFile) + "."));
  }
  out.document()["entry"] = entryJson(*entry);
  // Only a note: the write has already succeeded, and the command still returns success.
  if (fs::exists(options.catalogFile + ".sig")) {
    out.note("Note: " + oneLineText(options.catalogFile) +
             ".sig no longer matches the catalog: sign it again (docs/catalog.md, \"Signed catalogs\").");
  }
  out.line("Catalog " + oneLineText(options.catalogFile) + ": firmware " + versionHex(entry->version) + " at " +
           oneLineText(entry->url) + " (" + std::to_string(entry->size) + " bytes, SHA-256 " + entry->sha256 + ")");
  return ExitCode::Success;
}

}  // namespace korvane::cli
