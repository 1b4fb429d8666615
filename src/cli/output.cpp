#include "cli/output.h"

#include "cli/printable_text.h"
#include "log/console.h"

namespace korvane::cli {
namespace {

// A failed write (a closed pipe, a terminal that went away) is not the command's failure.
void writeLine(std::FILE* stream, std::string_view text) {
  std::string buffer = printableText(text);
  buffer.push_back('\n');
  std::fwrite(buffer.data(), 1, buffer.size(), stream);
  std::fflush(stream);
  std::clearerr(stream);
}

FailureCode reasonFor(ExitCode code) {
  switch (code) {
    case ExitCode::Success: return FailureCode::none;
    case ExitCode::Usage: return FailureCode::usage;
    case ExitCode::NoDock: return FailureCode::noDock;
    case ExitCode::FileRefused: return FailureCode::fileRefused;
    case ExitCode::Interrupted:
    case ExitCode::Terminated: return FailureCode::interrupted;
    case ExitCode::Failed: break;
  }
  return FailureCode::failed;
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

ExitCode Output::fail(ExitCode code, std::string_view message) { return fail(code, reasonFor(code), message); }

ExitCode Output::fail(ExitCode code, FailureCode reason, std::string_view message) {
  if (reason_ == FailureCode::none) reason_ = reason;
  if (json_) {
    if (!errorText_.empty()) errorText_ += "\n";
    errorText_ += message;
    document_["error"] = errorText_;
    document_["code"] = std::string(failureCodeName(reason_));
  } else {
    writeErrorLine(err_, message);
  }
  return code;
}

int Output::finish(ExitCode code) {
  if (json_) {
    document_["exit_code"] = toInt(code);
    document_["ok"] = code == ExitCode::Success;
    // Text from the user (file names, --device) may not be UTF-8: replaced, never thrown.
    writeLine(out_, document_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  return toInt(code);
}

}  // namespace korvane::cli
