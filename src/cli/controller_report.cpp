/*
 * Formats controllers for the list and for the several-controllers refusal. rowOf gathers an
 * opened device, its read result, or an attached but unopened controller into one ControllerRow.
 * controllerTableHeader and controllerTableLine pad to the same widths so the columns line up.
 * controllerJson gives the same row as an object, with numbers in the documents' hexadecimal style
 * and null for what is unknown.
 */
#include "cli/controller_report.h"

#include <cctype>
#include <cstdio>

#include "cli/device_selection.h"
#include "log/plain_text.h"

namespace korvane::cli {
namespace {

// The text is padded to the width, then two spaces are added as the column gap. Longer text is not
// cut and pushes the rest of the row right: padded("1-2", 10) gives "1-2" and nine spaces, twelve
// characters.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text + "  ";
}

std::string versionCell(const ControllerRow& row) {
  // The order matters: an unopened controller shows "no access" and a held one shows "busy", even
  // if a version is set.
  if (!row.opened) return "no access";
  if (row.heldBy) return "busy";
  return row.version.value_or("unknown");
}

}  // namespace

std::string hex4(std::uint16_t value) {
  // Five bytes hold four digits and the terminator: 0x451 gives "0451".
  char text[5] = {};
  std::snprintf(text, sizeof text, "%04x", unsigned{value});
  return text;
}

std::string jsonHex(std::uint64_t value, int digits) {
  // The width comes from `digits`: jsonHex(0x451, 4) gives "0x0451". A value wider than the width
  // keeps all of its digits.
  char text[24] = {};
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string versionJson(const std::string& versionText) {
  // Only lower-cases and prefixes, without checking the digits: "0A01" becomes "0x0a01".
  std::string text = "0x";
  for (const char c : versionText) text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return text;
}

ControllerRow rowOf(const USBDevice& device, std::optional<std::string> version) {
  // A USBDevice comes from the opened list, so its row is marked opened.
  return {device.id,   device.location, device.vendorId,    device.productId,
          device.name, device.serial,   std::move(version), true};
}

ControllerRow rowOf(const USBDevice& device, const HeldVersionRead& read) {
  // The holder, if any, is carried over so the table shows busy and the JSON gets held_by.
  auto row = rowOf(device, read.version);
  row.heldBy = read.holder;
  return row;
}

ControllerRow rowOf(const AttachedController& controller) {
  // An unopened controller was never read: no version, opened false.
  return {controller.id,   controller.location, controller.vendorId, controller.productId,
          controller.name, controller.serial,   std::nullopt,        false};
}

std::string deviceText(const USBDevice& device) {
  // Falls back to the ID when the stack gives no location; a serial number is added in
  // parentheses.
  const std::string place = device.location.empty() ? deviceIdText(device.id) : device.location;
  return oneLineText(device.serial.empty() ? place : place + " (serial " + device.serial + ")");
}

std::string controllerTableHeader() {
  return padded("LOCATION", 10) + padded("VID:PID", 9) + padded("VERSION", 9) + padded("SERIAL", 16) +
         padded("ID", 18) + "NAME";
}

std::string controllerTableLine(const ControllerRow& row) {
  return padded(row.location.empty() ? "-" : oneLineText(row.location), 10) +
         padded(hex4(row.vendorId) + ":" + hex4(row.productId), 9) + padded(versionCell(row), 9) +
         padded(row.serial.empty() ? "-" : oneLineText(row.serial), 16) + padded(deviceIdText(row.id), 18) +
         oneLineText(row.name);
}

nlohmann::json controllerJson(const ControllerRow& row) {
  nlohmann::json entry{{"id", deviceIdText(row.id)},
                       {"location", row.location},
                       {"vendor_id", jsonHex(row.vendorId, 4)},
                       {"product_id", jsonHex(row.productId, 4)},
                       {"name", row.name},
                       {"serial", row.serial.empty() ? nlohmann::json(nullptr) : nlohmann::json(row.serial)},
                       {"opened", row.opened}};
  // An unread version is null, not an empty string.
  entry["version"] = row.version ? nlohmann::json(versionJson(*row.version)) : nlohmann::json(nullptr);
  if (row.heldBy) {
    // An empty program name or a pid of zero or below is given as null.
    entry["held_by"] = {
        {"program", row.heldBy->program.empty() ? nlohmann::json(nullptr) : nlohmann::json(row.heldBy->program)},
        {"pid", row.heldBy->pid > 0 ? nlohmann::json(row.heldBy->pid) : nlohmann::json(nullptr)}};
  }
  return entry;
}

}  // namespace korvane::cli
