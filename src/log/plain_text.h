// Text from outside the program (file and folder names, --device values, the dock's USB
// strings, the holder of a dock, the hardware report) made safe to show as plain text, the
// one place that does so for the command line, the window and the logs. Valid UTF-8 is kept;
// every byte that is not part of a valid UTF-8 sequence becomes \xHH; C0 controls (other than
// line feed and tab) and DEL become \xHH; C1 controls, bidirectional overrides, isolates and
// marks, and the Unicode line and paragraph separators become \uHHHH. So a name can neither
// break the output's encoding, nor drive the terminal, nor reorder what follows it.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// For a terminal or a dialog: line feeds and tabs are kept.
std::string plainText(std::string_view text);

// For one field of one line (a log line, a name inside a message): line feeds, carriage
// returns and tabs are escaped as well, so the text can never start a line of its own, and a
// backslash is doubled, so that a name can never pass for one of the escapes.
std::string oneLineText(std::string_view text);

}  // namespace korvane
