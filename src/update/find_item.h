// Searches a hardware report (a JSON object tree) for an item whose text fields meet a set
// of criteria. Only maps that are elements of arrays are searched below the top.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace korvane {

// Key -> wanted text; a value passes when it is a text containing the wanted text.
using ReportCriteria = std::map<std::string, std::string>;
using ReportItem = std::map<std::string, std::string>;

// `dict` must be a JSON object; anything else gives nothing.
std::optional<ReportItem> findItemFromDict(const nlohmann::json& dict, const ReportCriteria& criteria);

}  // namespace korvane
