// Names from outside printed safely: valid UTF-8 kept, anything else shown as \xHH.
#include <gtest/gtest.h>

#include "cli/printable_text.h"

namespace korvane::cli {
namespace {

TEST(PrintableText, KeepsValidTextAndEscapesEverythingElse) {
  struct Case {
    std::string in;
    std::string out;
  };
  for (const auto& c : std::vector<Case>{
           {"firmware v2.bin", "firmware v2.bin"},
           {"Größe ✓ 🚀\nnext\tcolumn", "Größe ✓ 🚀\nnext\tcolumn"},
           {"\xff.bin", "\\xFF.bin"},
           {"1-\xc3", "1-\\xC3"},                         // a sequence cut short
           {"\xc0\x80", "\\xC0\\x80"},                    // an overlong NUL
           {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // a UTF-16 surrogate
           {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
           {"\x1b[31mred\r", "\\x1B[31mred\\x0D"},        // terminal control
           {std::string("a\0b", 3), "a\\x00b"},
       }) {
    EXPECT_EQ(printableText(c.in), c.out) << c.out;
  }
}

}  // namespace
}  // namespace korvane::cli
