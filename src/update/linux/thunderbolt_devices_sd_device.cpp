// The routers of the Thunderbolt bus as libsystemd's sd-device enumerates them: the kernel's
// "thunderbolt" subsystem with the attributes the report reads.
#include <systemd/sd-device.h>

#include <memory>

#include "update/thunderbolt_report.h"

namespace korvane {
namespace {

struct UnrefEnumerator {
  void operator()(sd_device_enumerator* enumerator) const { ::sd_device_enumerator_unref(enumerator); }
};
using Enumerator = std::unique_ptr<sd_device_enumerator, UnrefEnumerator>;

// The attribute without the blanks and line end the kernel may leave after it.
std::optional<std::string> attributeOf(sd_device* device, const char* name) {
  const char* value = nullptr;
  if (::sd_device_get_sysattr_value(device, name, &value) < 0 || value == nullptr) return std::nullopt;
  std::string text(value);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

ThunderboltDevice deviceEntry(sd_device* device) {
  ThunderboltDevice entry;
  const char* sysname = nullptr;
  if (::sd_device_get_sysname(device, &sysname) >= 0 && sysname != nullptr) entry.sysname = sysname;
  for (const char* name : kThunderboltAttributes) {
    if (auto value = attributeOf(device, name)) entry.attributes.emplace(name, std::move(*value));
  }
  return entry;
}

}  // namespace

std::optional<std::vector<ThunderboltDevice>> listThunderboltDevices() {
  sd_device_enumerator* raw = nullptr;
  if (::sd_device_enumerator_new(&raw) < 0) return std::nullopt;
  const Enumerator enumerator(raw);
  if (::sd_device_enumerator_add_match_subsystem(raw, "thunderbolt", 1) < 0) return std::nullopt;
  std::vector<ThunderboltDevice> devices;
  for (sd_device* device = ::sd_device_enumerator_get_device_first(raw); device != nullptr;
       device = ::sd_device_enumerator_get_device_next(raw)) {
    devices.push_back(deviceEntry(device));
  }
  return devices;
}

}  // namespace korvane
