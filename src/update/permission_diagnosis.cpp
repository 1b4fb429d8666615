/*
 * Builds the permission message from the ports the controller sits at and the account name, then
 * appends the platform's advice from accessAdvice.
 */
#include "update/permission_diagnosis.h"

namespace korvane {
namespace {

std::string place(const std::vector<std::string>& locations) {
  std::string text;
  for (const auto& location : locations) {
    if (!text.empty()) text += ", ";
    // An empty location reads as an unknown port; no locations at all give "a USB port".
    text += location.empty() ? "an unknown port" : "port " + location;
  }
  return text.empty() ? "a USB port" : text;
}

}  // namespace

std::string permissionDiagnosis(const std::vector<std::string>& locations, const AccessFacts& facts) {
  return "A dock's controller is attached (" + place(locations) + ") but this account (" + facts.user +
         ") may not open it: permission denied." + accessAdvice(facts);
}

}  // namespace korvane
