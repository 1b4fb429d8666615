/*
 * Implements ControllerLink's transfers. A bound link uses its own device handle and answers
 * TransferFailure::gone once its presence flag reads false. The default link loads global_driver
 * afresh at every call. Log lines are prefixed with the link's label when it has one.
 */
#include "protocol/controller_link.h"

#include <utility>

namespace korvane {

// handle_ is read from device_ after the move; this works because device_ is declared before
// handle_.
ControllerLink::ControllerLink(BoundDevice device)
    : device_(std::move(device.device)), handle_(device_.deviceInterface), present_(std::move(device.present)) {}

bool ControllerLink::reachable() const {
  // A bound link with no presence flag counts as always reachable.
  if (handle_) return present_ == nullptr || present_->load();
  const auto driver = global_driver.load();
  return driver && driver->deviceInfo().has_value();
}

TransferOutcome ControllerLink::controlIn(const ControlSetup& setup, std::span<std::uint8_t> into) const {
  if (handle_) {
    if (!reachable()) return {false, 0, TransferFailure::gone};
    return handle_->controlIn(setup, into);
  }
  const auto driver = global_driver.load();
  if (!driver) return {};
  return driver->controlIn(setup, into);
}

TransferOutcome ControllerLink::controlOut(const ControlSetup& setup, std::span<const std::uint8_t> from) const {
  if (handle_) {
    if (!reachable()) return {false, 0, TransferFailure::gone};
    return handle_->controlOut(setup, from);
  }
  const auto driver = global_driver.load();
  if (!driver) return {};
  return driver->controlOut(setup, from);
}

// For example, label "1-2" and line "x" give "[1-2] x".
std::string ControllerLink::labelled(std::string_view line) const {
  if (logLabel_.empty()) return std::string(line);
  std::string text;
  text.reserve(logLabel_.size() + 3 + line.size());
  text.append("[").append(logLabel_).append("] ").append(line);
  return text;
}

}  // namespace korvane
