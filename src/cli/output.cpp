#include "cli/output.h"

#include "log/console.h"

namespace korvane::cli {
namespace {

void writeLine(std::FILE* stream, std::string_view text) {
  std::string buffer(text);
  buffer.push_back('\n');
  std::fwrite(buffer.data(), 1, buffer.size(), stream);
  std::fflush(stream);
}

// Console lines still buffered for standard output go first, so that both keep their order
// when they share a file.
void writeErrorLine(std::FILE* stream, std::string_view text) {
  flushConsole();
  writeLine(stream, text);
}

}  // namespace

Output::Output(bool json, std::FILE* out, std::FILE* err) : json_(json), out_(out), err_(err) {}

void Output::line(std::string_view text) {
  if (!json_) writeLine(out_, text);
}

void Output::note(std::string_view text) { writeErrorLine(err_, text); }

void Output::prompt(std::string_view text) {
  flushConsole();
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fflush(err_);
}

ExitCode Output::fail(ExitCode code, std::string_view message) {
  if (json_) {
    if (!errorText_.empty()) errorText_ += "\n";
    errorText_ += message;
    document_["error"] = errorText_;
  } else {
    writeErrorLine(err_, message);
  }
  return code;
}

int Output::finish(ExitCode code) {
  if (json_) {
    document_["exit_code"] = toInt(code);
    document_["ok"] = code == ExitCode::Success;
    writeLine(out_, document_.dump(2));
  }
  return toInt(code);
}

}  // namespace korvane::cli
