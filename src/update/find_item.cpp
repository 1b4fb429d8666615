#include "update/find_item.h"

namespace korvane {
namespace {

// Tests `dict` against every criterion in turn, storing the wanted text of each passing
// one in `item`; stops at the first that fails.
bool meetsCriteria(const nlohmann::json& dict, const ReportCriteria& criteria, ReportItem& item) {
  for (const auto& [key, wanted] : criteria) {
    const auto found = dict.find(key);
    if (found == dict.end() || !found->is_string()) return false;
    const auto& value = found->get_ref<const std::string&>();
    if (!wanted.empty() && value.find(wanted) == std::string::npos) return false;
    item[key] = wanted;
  }
  return true;
}

const nlohmann::json* firstMapIn(const nlohmann::json& array) {
  for (const auto& element : array) {
    if (element.is_object()) return &element;
  }
  return nullptr;
}

}  // namespace

std::optional<ReportItem> findItemFromDict(const nlohmann::json& dict, const ReportCriteria& criteria) {
  if (!dict.is_object()) return std::nullopt;
  ReportItem item;
  bool matched = false;
  for (const auto& [key, value] : dict.items()) {
    if (matched) {
      if (value.is_string()) item[key] = value.get<std::string>();
    } else if (value.is_array()) {
      // The first map of the first array that holds one decides for the whole map.
      if (const auto* element = firstMapIn(value)) return findItemFromDict(*element, criteria);
    } else {
      matched = meetsCriteria(dict, criteria, item);
    }
  }
  if (!matched) return std::nullopt;
  return item;
}

}  // namespace korvane
