/*
 * Lets whole lines and one in-place status line share a stream. StatusLine remembers the status
 * text and how many bytes of it are on screen. print() erases the status line, writes the line and
 * redraws it; write() erases it and leaves it down; show() replaces it in place; end() keeps it
 * and starts a fresh line. The public writers hold the mutex while erase() and draw() run, and
 * detectTerminal() supplies the terminal, plain and width settings.
 */
#include "cli/status_line.h"

#include <cstdlib>

#include "log/plain_text.h"
#include "log/terminal.h"

namespace korvane::cli {
namespace {

constexpr int kNarrowest = 20;

bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// A failed write (a closed pipe, a terminal that went away) is not the command's failure.
void writeAll(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
  std::clearerr(stream);
}

}  // namespace

TerminalKind detectTerminal(std::FILE* stream) {
  const auto traits = terminalTraits(stream);
  TerminalKind kind;
  kind.terminal = traits.terminal;
  kind.plain = environmentSet("NO_COLOR") || !traits.escapes;
  // The width is used only for a terminal reporting at least 20 columns; otherwise the default of
  // 80 stays.
  if (traits.terminal && traits.columns && *traits.columns >= kNarrowest) kind.width = *traits.columns;
  return kind;
}

StatusLine::StatusLine(std::FILE* stream, TerminalKind kind) : stream_(stream), kind_(kind) {}

void StatusLine::erase() {
  if (drawn_ == 0) return;
  // "\r" and spaces on a plain terminal; "\r" and erase-to-end-of-line elsewhere.
  if (kind_.plain) {
    // A plain terminal has no erase-to-end escape, so the drawn bytes are overwritten with spaces.
    writeAll(stream_, "\r" + std::string(drawn_, ' ') + "\r");
  } else {
    writeAll(stream_, "\r\x1b[K");
  }
  drawn_ = 0;
}

void StatusLine::draw() {
  if (status_.empty()) return;
  writeAll(stream_, "\r" + status_);
  drawn_ = status_.size();
}

void StatusLine::print(std::string_view line) {
  std::lock_guard lock(mutex_);
  erase();
  std::string text = plainText(line);
  text.push_back('\n');
  writeAll(stream_, text);
  draw();
}

void StatusLine::show(std::string_view text) {
  if (!kind_.terminal) return;
  std::lock_guard lock(mutex_);
  // Cut to width minus one bytes (79 for 80 columns), so the last column stays free and the line
  // never wraps.
  std::string cut = plainText(text).substr(0, static_cast<std::size_t>(kind_.width - 1));
  if (cut == status_ && drawn_ != 0) return;
  const std::size_t before = drawn_;
  status_ = std::move(cut);
  // On a plain terminal a shorter text would leave the tail of the longer one visible, so the line
  // is blanked first.
  if (kind_.plain && before > status_.size()) {
    erase();  // a shorter text must not leave the end of the longer one behind
  }
  if (kind_.plain) {
    draw();
  } else {
    writeAll(stream_, "\r" + status_ + "\x1b[K");
    drawn_ = status_.size();
  }
}

void StatusLine::write(std::string_view text) {
  std::lock_guard lock(mutex_);
  erase();
  writeAll(stream_, plainText(text));
}

void StatusLine::end() {
  std::lock_guard lock(mutex_);
  // The status text is cleared, so a later print() does not redraw it below the fresh line.
  if (drawn_ != 0) writeAll(stream_, "\n");
  drawn_ = 0;
  status_.clear();
}

}  // namespace korvane::cli
