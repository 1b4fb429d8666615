#include "update/thunderbolt_report.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "usb/ids.h"

namespace korvane {
namespace {

using nlohmann::json;

struct RouterName {
  unsigned domain = 0;
  std::uint64_t route = 0;
};

// "0-0" is domain 0's host router, "0-1" the router on its port 1, "0-301" the one on
// port 3 of that, and so on; other entries (domains, services, retimers) are skipped.
std::optional<RouterName> parseRouterName(const std::string& name) {
  static const std::regex pattern("([0-9]+)-([0-9a-f]{1,16})");
  std::smatch match;
  if (!std::regex_match(name, match, pattern)) return std::nullopt;
  return RouterName{static_cast<unsigned>(std::stoul(match[1])), std::stoull(match[2], nullptr, 16)};
}

// The route of the router one hop nearer the host: the route without its last hop byte.
std::uint64_t parentRoute(std::uint64_t route) {
  std::uint64_t mask = 0xFF;
  while ((route & ~mask) != 0) mask = (mask << 8) | 0xFF;
  return route & (mask >> 8);
}

std::optional<std::string> attribute(const ThunderboltDevice& device, const char* name) {
  const auto found = device.attributes.find(name);
  if (found == device.attributes.end()) return std::nullopt;
  return found->second;
}

// sysfs writes IDs as "0x8086"; the report writes "0x" and four hexadecimal digits.
std::optional<std::string> idText(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  try {
    std::size_t used = 0;
    const unsigned long value = std::stoul(*raw, &used, 16);
    if (used != raw->size() || value > 0xFFFF) return std::nullopt;
    return std::string(vendorIDText(static_cast<std::uint16_t>(value)).data());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The route as sysfs names it: hexadecimal, one byte per hop, the first hop lowest.
std::string routeText(std::uint64_t route) {
  char text[17] = {};
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(route));
  return text;
}

void putIfPresent(json& map, const char* key, const std::optional<std::string>& value) {
  if (value) map[key] = *value;
}

json routerMap(const ThunderboltDevice& device, std::uint64_t route) {
  json map = json::object();
  const auto deviceName = attribute(device, "device_name");
  map["_name"] = deviceName.value_or(device.sysname);
  putIfPresent(map, "device_name_key", deviceName);
  putIfPresent(map, "vendor_name_key", attribute(device, "vendor_name"));
  putIfPresent(map, "vendor_id_key", idText(attribute(device, "vendor")));
  putIfPresent(map, "device_id_key", idText(attribute(device, "device")));
  putIfPresent(map, "switch_uid_key", attribute(device, "unique_id"));
  map["route_string_key"] = routeText(route);
  return map;
}

using Domain = std::map<std::uint64_t, json>;  // route -> router map, nearest the host first

json nest(Domain& routers, std::uint64_t route) {
  json map = std::move(routers.at(route));
  json items = json::array();
  for (auto& [childRoute, child] : routers) {
    if (childRoute != route && parentRoute(childRoute) == route) items.push_back(nest(routers, childRoute));
  }
  if (!items.empty()) map["_items"] = std::move(items);
  return map;
}

}  // namespace

json thunderboltReport(const std::vector<ThunderboltDevice>& devices) {
  std::map<unsigned, Domain> domains;
  for (const auto& device : devices) {
    const auto name = parseRouterName(device.sysname);
    if (name) domains[name->domain][name->route] = routerMap(device, name->route);
  }
  json buses = json::array();
  for (auto& [domain, routers] : domains) {
    if (!routers.contains(0)) continue;  // a domain is reported from its host router
    buses.push_back(nest(routers, 0));
  }
  return json{{"SPThunderboltDataType", std::move(buses)}};
}

}  // namespace korvane
