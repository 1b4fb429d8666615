#include "log/console.h"

#include <mutex>
#include <string>
#include <utility>

#include "log/terminal.h"
#include "log/timestamp.h"

namespace korvane {
namespace {

// Console lines reach a terminal at once; to a file or a pipe they are written in the
// stream's buffer (an update prints a line per block), which is flushed before anything is
// written to standard error, so that the two keep their order when they share a file.
struct ConsoleState {
  std::mutex mutex;
  ConsoleSink sink;
  std::FILE* consoleStream = stdout;
  bool flushEachLine = isTerminal(stdout);
};

// Never destroyed: a detached worker may still print while the process exits.
ConsoleState& state() {
  static auto* instance = new ConsoleState;
  return *instance;
}

void writeLine(std::FILE* stream, std::string_view line, bool flush) {
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stream);
  if (flush) std::fflush(stream);
}

void emit(ConsoleChannel channel, std::string_view line) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.sink) {
    s.sink(channel, line);
    return;
  }
  if (channel == ConsoleChannel::Console) {
    writeLine(s.consoleStream, line, s.flushEachLine);
  } else {
    std::fflush(s.consoleStream);
    writeLine(stderr, logTimestamp() + " " + std::string(line), true);
  }
}

}  // namespace

void consoleLine(std::string_view text) { emit(ConsoleChannel::Console, text); }

void systemLog(std::string_view text) { emit(ConsoleChannel::SystemLog, text); }

void setConsoleSink(ConsoleSink sink) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.sink = std::move(sink);
}

void setConsoleStream(std::FILE* stream) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  std::fflush(s.consoleStream);
  s.consoleStream = stream != nullptr ? stream : stdout;
  s.flushEachLine = isTerminal(s.consoleStream);
}

void flushConsole() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  std::fflush(s.consoleStream);
}

}  // namespace korvane
