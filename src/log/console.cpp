#include "log/console.h"

#include <mutex>
#include <string>
#include <utility>

#include "log/timestamp.h"

namespace korvane {
namespace {

struct ConsoleState {
  std::mutex mutex;
  ConsoleSink sink;
  std::FILE* consoleStream = stdout;
};

// Never destroyed: a detached worker may still print while the process exits.
ConsoleState& state() {
  static auto* instance = new ConsoleState;
  return *instance;
}

void writeLine(std::FILE* stream, std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void emit(ConsoleChannel channel, std::string_view line) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.sink) {
    s.sink(channel, line);
    return;
  }
  if (channel == ConsoleChannel::Console) {
    writeLine(s.consoleStream, line);
  } else {
    writeLine(stderr, logTimestamp() + " " + std::string(line));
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
  s.consoleStream = stream != nullptr ? stream : stdout;
}

}  // namespace korvane
