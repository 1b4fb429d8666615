// Text from outside shown as plain text: valid UTF-8 kept, anything that could break the
// encoding, drive a terminal, reorder the line or start a new one escaped.
#include <gtest/gtest.h>

#include "log/plain_text.h"

namespace korvane {
namespace {

struct Case {
  std::string in;
  std::string plain;    // for a terminal or a dialog
  std::string oneLine;  // for one field of one line
};

TEST(PlainText, KeepsValidTextAndEscapesEverythingElse) {
  for (const auto& c : std::vector<Case>{
           {"firmware v2.bin", "firmware v2.bin", "firmware v2.bin"},
           {"Größe ✓ 🚀\nnext\tcolumn", "Größe ✓ 🚀\nnext\tcolumn", "Größe ✓ 🚀\\x0Anext\\x09column"},
           {"\xff.bin", "\\xFF.bin", "\\xFF.bin"},
           {"1-\xc3", "1-\\xC3", "1-\\xC3"},                                      // a sequence cut short
           {"\xc0\x80", "\\xC0\\x80", "\\xC0\\x80"},                              // an overlong NUL
           {"\xed\xa0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},                // a UTF-16 surrogate
           {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
           {"\x1b[31mred\r", "\\x1B[31mred\\x0D", "\\x1B[31mred\\x0D"},           // terminal control
           {std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
           {"x\xc2\x9b"
            "2J",
            "x\\u009B2J", "x\\u009B2J"},  // C1 CSI
           {"\xc2\x9d"
            "0;t\xc2\x9c",
            "\\u009D0;t\\u009C", "\\u009D0;t\\u009C"},  // C1 OSC ... ST
           {"a\xe2\x80\xae"
            "nib.exe",
            "a\\u202Enib.exe", "a\\u202Enib.exe"},  // right-to-left override
           {"\xe2\x81\xa7"
            "x\xe2\x81\xa9",
            "\\u2067x\\u2069", "\\u2067x\\u2069"},  // isolates
           {"a\xe2\x80\xa8"
            "b",
            "a\\u2028b", "a\\u2028b"},              // line separator
           {"a\\u202E", "a\\u202E", "a\\\\u202E"},  // a name that spells an escape
           {"\xc2\xa0\xc3\xa9\xd7\x90", "\xc2\xa0\xc3\xa9\xd7\x90", "\xc2\xa0\xc3\xa9\xd7\x90"},  // ordinary letters
       }) {
    EXPECT_EQ(plainText(c.in), c.plain) << c.plain;
    EXPECT_EQ(oneLineText(c.in), c.oneLine) << c.oneLine;
  }
}

}  // namespace
}  // namespace korvane
