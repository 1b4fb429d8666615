// Text from outside (file names, --device, messages that quote them) made safe to print:
// valid UTF-8 is kept, every byte that is not part of a valid UTF-8 sequence becomes \xHH,
// and control characters other than line feed and tab become \xHH too, so that a name can
// neither break the output's encoding nor drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace korvane::cli {

std::string printableText(std::string_view text);

}  // namespace korvane::cli
