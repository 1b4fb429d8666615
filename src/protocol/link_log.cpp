/*
 * Passes protocol log and console lines through a link: unchanged when it has no label, otherwise
 * with "[label] " in front.
 */
#include "protocol/link_log.h"

#include "log/console.h"
#include "log/protocol_log.h"

namespace korvane {

void sfwepLogBoth(const ControllerLink& link, std::string_view message) {
  if (link.logLabel().empty()) {
    sfwepLogBoth(message);
  } else {
    sfwepLogBoth(link.labelled(message));
  }
}

void consoleLine(const ControllerLink& link, std::string_view text) {
  if (link.logLabel().empty()) {
    consoleLine(text);
  } else {
    consoleLine(link.labelled(text));
  }
}

}  // namespace korvane
