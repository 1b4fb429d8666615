// Standard error as the person at the terminal sees it: whole lines (notes, errors, and with
// --verbose the protocol lines) and at most one status line that is redrawn in place at the
// bottom. A line printed while the status line is up clears it first and redraws it after,
// so the two never run together. Safe to use from several threads.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace korvane::cli {

struct TerminalKind {
  bool terminal = false;  // the stream is a terminal: the status line is redrawn in place
  bool plain = false;     // NO_COLOR or TERM=dumb: no escape sequences at all
  int width = 80;         // columns; the status line is cut to fit so that it never wraps
};

// What `stream` is: a terminal or not, its width, and plain when NO_COLOR is set or the
// terminal takes no escape sequences (TERM unset or dumb; a console without virtual-terminal
// mode on Windows).
TerminalKind detectTerminal(std::FILE* stream);

class StatusLine {
 public:
  StatusLine(std::FILE* stream, TerminalKind kind);

  bool terminal() const { return kind_.terminal; }
  // No escape sequences may be written (NO_COLOR, TERM=dumb).
  bool plain() const { return kind_.plain; }
  // The terminal's width in columns (at least 1).
  std::size_t width() const { return kind_.width > 0 ? static_cast<std::size_t>(kind_.width) : 1; }

  // One whole line (a line feed is added).
  void print(std::string_view line);
  // Replaces the status line; nothing is written when the text is what is shown already.
  // Without a terminal the status line is not drawn at all.
  void show(std::string_view text);
  // Text without a line feed (a question); the status line is not up while one is asked.
  void write(std::string_view text);
  // Leaves the status line where it is and moves to a fresh line.
  void end();

 private:
  void erase();
  void draw();

  std::FILE* stream_;
  TerminalKind kind_;
  std::mutex mutex_;
  std::string status_;     // the current status text (after cutting to the width)
  std::size_t drawn_ = 0;  // characters of it on the screen now; 0 when none
};

}  // namespace korvane::cli
