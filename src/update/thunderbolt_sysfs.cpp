#include "update/thunderbolt_sysfs.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "usb/ids.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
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

std::optional<std::string> readAttribute(const fs::path& dir, const char* name) {
  std::ifstream in(dir / name);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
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

json routerMap(const fs::path& dir, std::uint64_t route) {
  json map = json::object();
  const auto deviceName = readAttribute(dir, "device_name");
  map["_name"] = deviceName.value_or(dir.filename().string());
  putIfPresent(map, "device_name_key", deviceName);
  putIfPresent(map, "vendor_name_key", readAttribute(dir, "vendor_name"));
  putIfPresent(map, "vendor_id_key", idText(readAttribute(dir, "vendor")));
  putIfPresent(map, "device_id_key", idText(readAttribute(dir, "device")));
  putIfPresent(map, "switch_uid_key", readAttribute(dir, "unique_id"));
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

json thunderboltReportFromSysfs(const fs::path& devicesDir) {
  std::map<unsigned, Domain> domains;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(devicesDir, error)) {
    const auto name = parseRouterName(entry.path().filename().string());
    if (name) domains[name->domain][name->route] = routerMap(entry.path(), name->route);
  }
  json buses = json::array();
  for (auto& [domain, routers] : domains) {
    if (!routers.contains(0)) continue;  // a domain is reported from its host router
    buses.push_back(nest(routers, 0));
  }
  return json{{"SPThunderboltDataType", std::move(buses)}};
}

}  // namespace korvane
