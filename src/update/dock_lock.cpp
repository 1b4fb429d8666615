/*
 * Builds user texts for an untaken dock: the busy sentence when a holder is known, else the
 * refusal.
 */
#include "update/dock_lock.h"

#include "log/plain_text.h"

namespace korvane {

std::string DockLockAttempt::message() const {
  if (holder) return dockBusyText(*holder);
  return refusal;
}

std::string dockBusyText(const DockHolder& holder) {
  std::string who = holder.program.empty() ? std::string("another program") : oneLineText(holder.program);
  // Pid 0, an invisible process, is left out of the text.
  if (holder.pid > 0) who += " (process " + std::to_string(holder.pid) + ")";
  return "Another program is updating this dock: " + who +
         ". Nothing was sent to the dock. Try again when it has finished.";
}

}  // namespace korvane
