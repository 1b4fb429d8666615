// The protocol's log and console lines for one link: the lines as they are, or with the
// link's label in front when several runs write at once.
#pragma once

#include <string_view>

#include "protocol/controller_link.h"

namespace korvane {

void sfwepLogBoth(const ControllerLink& link, std::string_view message);
void consoleLine(const ControllerLink& link, std::string_view text);

}  // namespace korvane
