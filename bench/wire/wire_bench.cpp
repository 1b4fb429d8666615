// Host overhead against the wire: `korvane-vad update --yes --no-wait` and a minimal synchronous
// libusb host (bench_minimal_host) each update the same signed image through the virtual dock
// on umockdev (`korvane-vad-sim run`, with a per-transfer latency), alternating baseline and
// ours, several runs each. Each program's whole-process cost is taken with wait4 by this same
// binary running as the launcher's child ("measure" mode): wall time, CPU (user + system, all
// threads), context switches per transfer and peak RSS. Prints the medians and our ratios to
// the baseline.
//   bench_wire [--runs N] [--sizes B,B...] [--latencies-us US,US...] [--rss-size B]
//              [--rss-transfers N] [--workdir DIR] [--ours KORVANE_VAD]
//   bench_wire measure RESULT_FILE -- COMMAND [ARGS...]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "wire/child_usage.h"
#include "wire/wire_cases.h"

namespace korvane::bench {
namespace {

// "measure RESULT -- COMMAND...": runs the command, writes its usage to RESULT, exits as it did.
int measure(int argc, char** argv) {
  if (argc < 5 || std::string(argv[3]) != "--") {
    std::cerr << "usage: bench_wire measure RESULT_FILE -- COMMAND [ARGS...]\n";
    return 2;
  }
  const std::vector<std::string> command(argv + 4, argv + argc);
  const auto usage = runMeasured(command);
  std::ofstream(argv[2]) << formatUsage(usage) << "\n";
  return usage.exitStatus < 0 ? 127 : usage.exitStatus;
}

std::vector<std::size_t> numberList(const std::string& text) {
  std::vector<std::size_t> numbers;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto comma = text.find(',', start);
    const auto word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!word.empty()) numbers.push_back(std::stoull(word, nullptr, 0));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return numbers;
}

std::optional<BenchSettings> parseSettings(int argc, char** argv) {
  BenchSettings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--runs") {
      settings.runs = std::stoul(value);
    } else if (option == "--sizes") {
      settings.sizes = numberList(value);
    } else if (option == "--latencies-us") {
      settings.latenciesUs = numberList(value);
    } else if (option == "--rss-size") {
      settings.rssSize = std::stoull(value, nullptr, 0);
    } else if (option == "--rss-transfers") {
      settings.rssTransfers = std::stoull(value, nullptr, 0);
    } else if (option == "--workdir") {
      settings.workdir = value;
    } else if (option == "--ours") {
      settings.ours = value;
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || settings.runs == 0) return std::nullopt;
  return settings;
}

std::filesystem::path freshWorkdir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "bench_wire.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace
}  // namespace korvane::bench

int main(int argc, char** argv) {
  using namespace korvane::bench;
  if (argc > 1 && std::string(argv[1]) == "measure") return measure(argc, argv);
  auto settings = parseSettings(argc, argv);
  if (!settings) {
    std::cerr << "usage: bench_wire [--runs N] [--sizes B,B...] [--latencies-us US,US...] [--rss-size B]\n"
                 "                  [--rss-transfers N] [--workdir DIR] [--ours KORVANE_VAD]\n";
    return 2;
  }
  const bool temporary = settings->workdir.empty();
  if (temporary) settings->workdir = freshWorkdir();
  std::error_code error;
  settings->self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (settings->workdir.empty() || error) {
    std::cerr << "bench_wire: no working folder\n";
    return 1;
  }
  const bool ok = runBench(*settings);
  if (temporary) std::filesystem::remove_all(settings->workdir, error);
  return ok ? 0 : 1;
}
