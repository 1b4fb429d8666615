// Holds off sleep and shutdown through systemd-logind: Manager.Inhibit hands back a
// descriptor, and the hold lasts until that descriptor is closed.
#pragma once

#include <string>

#include "power/sleep_inhibitor.h"

namespace korvane {

class LogindInhibitor final : public SleepInhibitor {
 public:
  // An empty address means the system bus; tests give a private bus's address.
  explicit LogindInhibitor(std::string busAddress = {});

  [[nodiscard]] SleepInhibition acquire(std::string_view who, std::string_view why) override;

 private:
  std::string busAddress_;
};

}  // namespace korvane
