// How a controller appears in the output of list and of the several-controllers refusal:
// one text row, or one JSON object.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "update/controller_steps.h"
#include "usb/libusb_backend.h"
#include "usb/usb_types.h"

namespace korvane::cli {

struct ControllerRow {
  std::uint64_t id = 0;
  std::string location;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string name;
  std::string serial;                  // empty when the device has none
  std::optional<std::string> version;  // nothing when it could not be read
  bool opened = true;                  // false: attached but could not be opened
  std::optional<DockHolder> heldBy{};  // another program holds the dock: not read
};

ControllerRow rowOf(const USBDevice& device, std::optional<std::string> version);
ControllerRow rowOf(const USBDevice& device, const HeldVersionRead& read);
ControllerRow rowOf(const AttachedController& controller);

// The controller for people: its location (or ID when the stack does not know places).
std::string deviceText(const USBDevice& device);

std::string controllerTableHeader();
std::string controllerTableLine(const ControllerRow& row);
nlohmann::json controllerJson(const ControllerRow& row);

// "0451" style: four lower-case hexadecimal digits.
std::string hex4(std::uint16_t value);

// The one hexadecimal style of the JSON documents: "0x" and lower-case digits, zero-padded to
// the field's width ("0x0451", "0x0a01", "0x0100efac").
std::string jsonHex(std::uint64_t value, int digits);
// A controller version as the window shows it ("0A01") in the JSON style ("0x0a01").
std::string versionJson(const std::string& versionText);

}  // namespace korvane::cli
