// The status line on standard error: other lines printed around it, never wider than the terminal.
#include <gtest/gtest.h>

#include <string>

#include "cli/status_line.h"
#include "support/captured_stream.h"
#include "support/terminal_kinds.h"

namespace korvane::cli {
namespace {

using testing::CapturedStream;
using testing::kDumbTerminal;
using testing::kNoTerminal;
using testing::kTerminal;

// On a terminal a changed status ends with erase-to-end-of-line and print clears the line before
// writing. A dumb terminal clears by overwriting with spaces (nine for "working 1"). The repeated
// "working 2" writes nothing. With no terminal only printed lines appear.
TEST(StatusLineTest, ALinePrintedMeanwhileClearsTheStatusAndRedrawsIt) {
  struct Case {
    const char* name;
    TerminalKind kind;
    const char* expected;
  } const cases[] = {
      {"terminal", kTerminal, "\rworking 1\x1b[K\r\x1b[Ka protocol line\n\rworking 1\rworking 2\x1b[K\n"},
      {"dumb terminal", kDumbTerminal, "\rworking 1\r         \ra protocol line\n\rworking 1\rworking 2\n"},
      {"no terminal", kNoTerminal, "a protocol line\n"},
  };
  for (const auto& c : cases) {
    CapturedStream err;
    StatusLine line(err.get(), c.kind);
    line.show("working 1");
    line.print("a protocol line");
    line.show("working 2");
    line.show("working 2");
    line.end();
    EXPECT_EQ(err.text(), c.expected) << c.name;
  }
}

TEST(StatusLineTest, NeverWiderThanTheTerminal) {
  CapturedStream err;
  // A width of 20 shows 19 characters, one column short, so the cursor never wraps.
  StatusLine line(err.get(), TerminalKind{true, true, 20});
  line.show(std::string(50, 'x'));
  EXPECT_EQ(err.text(), "\r" + std::string(19, 'x'));
}

}  // namespace
}  // namespace korvane::cli
