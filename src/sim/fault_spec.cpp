/*
 * Turns the launcher's dock options from text into DockOptions fields. parseDockArguments walks
 * the argument list, pairing each option with a value taken from "=" or from the next argument. It
 * passes each pair to applyDockOption, which dispatches to applyValue and the per-option helpers.
 * Those helpers rest on one number parser that range-checks every value. Every helper returns an
 * error text instead of throwing, and changes reach the caller's options only after the whole
 * option has parsed.
 */
#include "sim/fault_spec.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace korvane::sim {
namespace {

// The highest result code a TaskFault may carry, so --fail accepts codes 0 to 15.
constexpr std::uint8_t kMaxResultCode = 15;

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Reads the whole of `text` as an unsigned number, in decimal or with a 0x/0X prefix in
// hexadecimal. For example, "0x1F" gives 31 and "12" gives 12, while "0x" alone, "12a", an empty
// text or an overflowing value give no value.
std::optional<unsigned long long> parseNumber(std::string_view text) {
  int base = 10;
  // The size check leaves "0x" itself to the decimal path, where it fails because the parse stops
  // after the "0".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  unsigned long long value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Trailing characters fail too, so "5ms" is rejected here; applyBusy strips the "ms" before it
  // calls this.
  if (text.empty() || problem != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

template <typename T>
std::optional<T> parseBounded(std::string_view text, unsigned long long low, unsigned long long high) {
  const auto value = parseNumber(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return static_cast<T>(*value);
}

// Splits "TASK:REST" at the first colon and matches TASK case-insensitively; a missing colon or an
// unknown task gives no value. REST may be empty and is left for the caller to check.
std::optional<std::pair<Task, std::string_view>> splitTask(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto task = parseTask(text.substr(0, colon));
  if (!task) return std::nullopt;
  return std::pair{*task, text.substr(colon + 1)};
}

// Parses "sfwd:3" as three busy polls and "sfwd:250ms" as 250 milliseconds; DSRT is refused. Each
// call sets only one of the two fields, so "--busy sfwd:3 --busy sfwd:250ms" together give both
// limits.
std::optional<std::string> applyBusy(std::string_view value, DockOptions& options) {
  const auto split = splitTask(value);
  const std::string usage =
      "--busy: expected TASK:POLLS or TASK:MSms (TASK is sfwi, sfwd or sfws), got " + quoted(value);
  if (!split || split->first == Task::DSRT) return usage;
  auto amount = split->second;
  // The size must exceed 2, so a bare "ms" stays as it is and then fails as a number.
  const bool milliseconds = amount.size() > 2 && amount.substr(amount.size() - 2) == "ms";
  if (milliseconds) amount.remove_suffix(2);
  const auto number = parseBounded<unsigned>(amount, 0, 1'000'000);
  if (!number) return usage;
  // operator[] creates a zeroed BusyTime for a task met for the first time, so the field not set
  // here stays 0.
  auto& busy = options.busy[split->first];
  if (milliseconds) {
    busy.time = std::chrono::milliseconds(*number);
  } else {
    busy.polls = *number;
  }
  return std::nullopt;
}

// Sets one of the transfer-counting options; 0 is refused because transfers are counted from 1,
// and values stop at the 32-bit maximum.
std::optional<std::string> applyCount(std::string_view option, std::string_view value,
                                      std::optional<std::size_t>& field) {
  const auto number = parseBounded<std::size_t>(value, 1, std::numeric_limits<std::uint32_t>::max());
  if (!number) return std::string(option) + ": expected a transfer number from 1, got " + quoted(value);
  field = *number;
  return std::nullopt;
}

// Applies one value option to `options`. The caller has already checked that `option` is one of
// dockValueOptions, and applies the result to a copy.
std::optional<std::string> applyValue(std::string_view option, std::string_view value, DockOptions& options) {
  if (option == "--fail") {
    std::string error;
    const auto fault = parseTaskFault(value, error);
    if (!fault) return error;
    options.failures.push_back(*fault);
    return std::nullopt;
  }
  if (option == "--busy") return applyBusy(value, options);
  if (option == "--stall-at") return applyCount(option, value, options.stallAt);
  if (option == "--short-at") return applyCount(option, value, options.shortAt);
  if (option == "--unplug-after") return applyCount(option, value, options.unplugAfter);
  if (option == "--silent-from") return applyCount(option, value, options.silentFrom);
  if (option == "--latency-us") {
    const auto us = parseBounded<long>(value, 0, 10'000'000);
    if (!us) return "--latency-us: expected microseconds from 0 to 10000000, got " + quoted(value);
    options.latency = std::chrono::microseconds(*us);
    return std::nullopt;
  }
  if (option == "--version") {
    const auto version = parseBounded<std::uint16_t>(value, 0, 0xFFFF);
    if (!version) return "--version: expected a 16-bit number such as 0x1234, got " + quoted(value);
    options.version = *version;
    return std::nullopt;
  }
  if (option == "--reboot-delay-ms") {
    const auto ms = parseBounded<long>(value, 0, 600'000);
    if (!ms) return "--reboot-delay-ms: expected milliseconds from 0 to 600000, got " + quoted(value);
    options.rebootDelay = std::chrono::milliseconds(*ms);
    return std::nullopt;
  }
  // Reached only for --key-flags, the one listed value option not matched above.
  const auto flags = parseBounded<std::uint8_t>(value, 0, 0xFF);  // --key-flags
  if (!flags) return "--key-flags: expected a byte such as 0x02, got " + quoted(value);
  options.keyFlags = *flags;
  return std::nullopt;
}

// Exact, case-sensitive match of the option name against a list.
bool listed(const std::vector<std::string>& names, std::string_view option) {
  return std::find(names.begin(), names.end(), option) != names.end();
}

}  // namespace

// Matches the task names case-insensitively, so "SFWd", "sfwd" and "SFWD" all give Task::SFWd.
std::optional<Task> parseTask(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (auto task : {Task::SFWi, Task::SFWd, Task::SFWs, Task::DSRT}) {
    std::string name = taskName(task);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == name) return task;
  }
  return std::nullopt;
}

// Parses "sfwd:4@3" as result 4 on the third SFWd call, and "sfws:12" as result 12 on every SFWs
// call.
std::optional<TaskFault> parseTaskFault(std::string_view text, std::string& error) {
  // The error text is set first and cleared only on success, so every early return already leaves
  // it filled in.
  error = "--fail: expected TASK:CODE[@CALL] (TASK is sfwi, sfwd, sfws or dsrt, CODE 0-15, CALL from 1), got " +
          quoted(text);
  const auto split = splitTask(text);
  if (!split) return std::nullopt;
  auto code = split->second;
  // 0 stands for every call. A present "@" must carry a number from 1, so "sfwd:4@" and "sfwd:4@0"
  // leave `call` empty and fail below.
  std::optional<unsigned> call = 0u;
  if (const auto at = code.find('@'); at != std::string_view::npos) {
    call = parseBounded<unsigned>(code.substr(at + 1), 1, std::numeric_limits<unsigned>::max());
    code = code.substr(0, at);
  }
  const auto result = parseBounded<std::uint8_t>(code, 0, kMaxResultCode);
  if (!result || !call) return std::nullopt;
  // On success the caller finds `error` empty.
  error.clear();
  return TaskFault{split->first, *result, *call};
}

// A function-local static, built once on first use; parseDockArguments uses it to know which
// options take the next argument as their value.
const std::vector<std::string>& dockValueOptions() {
  static const std::vector<std::string> names{
      "--fail",        "--busy",       "--stall-at", "--short-at",        "--unplug-after",
      "--silent-from", "--latency-us", "--version",  "--reboot-delay-ms", "--key-flags"};
  return names;
}

const std::vector<std::string>& dockFlagOptions() {
  static const std::vector<std::string> names{"--wrong-key"};
  return names;
}

// A flag must come with an empty value. A value option is applied to a copy that replaces
// `options` only when it parses, so a wrong value leaves `options` as it was.
std::optional<std::string> applyDockOption(std::string_view option, std::string_view value, DockOptions& options) {
  if (listed(dockFlagOptions(), option)) {
    if (!value.empty()) return std::string(option) + " takes no value, got " + quoted(value);
    options.wrongKey = true;
    return std::nullopt;
  }
  if (!listed(dockValueOptions(), option)) return "unknown dock option " + quoted(option);
  // The copy keeps earlier options intact when applyValue fails partway.
  DockOptions changed = options;
  if (auto error = applyValue(option, value, changed)) return error;
  options = std::move(changed);
  return std::nullopt;
}

// `base` is taken by value and built up option by option, so the caller's own options are never
// touched; the first error stops the walk.
std::optional<DockOptions> parseDockArguments(const std::vector<std::string>& arguments, std::string& error,
                                              DockOptions base) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view option = arguments[i];
    std::string_view value;
    // "--stall-at=120" splits here into option and value. An option not in the value list takes no
    // next argument, so an unknown name or a flag reaches applyDockOption with an empty value.
    if (const auto equals = option.find('='); equals != std::string_view::npos) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
    } else if (listed(dockValueOptions(), option)) {
      // A value option at the end of the list, with nothing after it, is an error of its own.
      if (i + 1 >= arguments.size()) {
        error = std::string(option) + " needs a value";
        return std::nullopt;
      }
      value = arguments[++i];
    }
    if (auto problem = applyDockOption(option, value, base)) {
      error = *problem;
      return std::nullopt;
    }
  }
  return base;
}

}  // namespace korvane::sim
