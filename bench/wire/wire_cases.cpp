/*
 * Runs the wire benchmark's cases: for each image size it makes a signed image with the simulator,
 * counts the transfers a complete update needs, and for each latency runs the two programs
 * alternately under the launcher, each wrapped in this binary's measure mode. Each run's usage
 * comes back through a result file, and the transfer count and signature verdict through the
 * launcher's standard error; samples are checked, reduced to medians and printed. An optional
 * memory case makes an image of a given file size, has the dock leave after a set number of
 * transfers, and prints the last size's times scaled to its transfer count.
 */
#include "wire/wire_cases.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "wire/child_usage.h"

namespace korvane::bench {
namespace {

// 4 + 2 × 384 = 772 bytes come before the image in a BIN file.
constexpr std::size_t kBinOverhead = 4 + 2 * 384;  // header, public key, signature
constexpr std::size_t kBlock = 64;
constexpr std::size_t kFullBlockTransfers = 11;               // 8 DATA pieces, the 4CC, one poll, the reply
constexpr std::size_t kRepeatTransfers = 4;                   // one DATA piece, the 4CC, one poll, the reply
// 1 + 3 + 132 + 3 = 139: SFWi sends no data, each 64-byte SFWs piece costs a full block's 11, and
// DSRT's two bytes fit one piece but it reads no reply.
constexpr std::size_t kFixedTransfers = 1 + 3 + 12 * 11 + 3;  // version, SFWi, 12 SFWs, DSRT
constexpr double kMiB = 1024.0 * 1024.0;

struct Program {
  const char* name;
  std::vector<std::string> command;  // the image path is appended
};

struct Case {
  std::size_t imageSize = 0;
  std::size_t latencyUs = 0;
  std::size_t unplugAfter = 0;  // 0: the update runs to the end and must succeed
  std::filesystem::path image;
  std::size_t transfers = 0;  // what a complete update of the image sends
};

struct Sample {
  ChildUsage usage;
  std::size_t transfers = 0;
  bool signatureAccepted = false;
};

struct Medians {
  double wall = 0;
  double cpu = 0;
  double switchesPerTransfer = 0;
  double peakRssMiB = 0;
  double wallLow = 0;
  double wallHigh = 0;
};

std::vector<Program> programs(const BenchSettings& settings) {
  const std::string ours = settings.ours.empty() ? KORVANE_BENCH_KORVANE_VAD : settings.ours.string();
  // Baseline comes first: printCase reads m[0] as the baseline and m[1] as ours.
  return {{"baseline", {KORVANE_BENCH_MINIMAL_HOST}}, {"korvane-vad", {ours, "update", "--yes", "--no-wait"}}};
}

// The transfers a complete update of `file` makes, counted as both programs send them.
std::size_t transfersFor(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  in.ignore(static_cast<std::streamsize>(kBinOverhead));
  std::array<char, kBlock> previous{};
  // As in sendImage, the first previous block is all 0xFF and a short last block is padded with
  // 0xFF; a 130-byte image of distinct blocks costs 139 + 3 × 11 = 172.
  previous.fill(static_cast<char>(0xFF));
  std::size_t transfers = kFixedTransfers;
  for (;;) {
    std::array<char, kBlock> block{};
    block.fill(static_cast<char>(0xFF));
    in.read(block.data(), kBlock);
    if (in.gcount() == 0) break;
    transfers += block == previous ? kRepeatTransfers : kFullBlockTransfers;
    previous = block;
  }
  return transfers;
}

std::optional<std::filesystem::path> makeImage(const BenchSettings& settings, std::size_t imageSize) {
  const auto path = settings.workdir / ("image-" + std::to_string(imageSize) + ".bin");
  const auto made = runMeasured({KORVANE_BENCH_SIM, "make-image", path.string(), "--size", std::to_string(imageSize)},
                                (settings.workdir / "make-image.err").string());
  // A nonzero exit of make-image, or a failed spawn (-1), gives no image.
  if (made.exitStatus != 0) return std::nullopt;
  return path;
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The launcher's report: "korvane-vad-sim: dock 1 at 1-1: N transfers" and the signature verdict.
void readReport(const std::filesystem::path& path, Sample& sample) {
  const auto text = fileText(path);
  const auto at = text.find(" transfers\n");
  if (at != std::string::npos) {
    // Searches back for the space before " transfers": in "...: 1234 transfers" the number starts
    // just after it.
    const auto start = text.rfind(' ', at - 1) + 1;
    sample.transfers = std::stoull(text.substr(start, at - start));
  }
  sample.signatureAccepted = text.find("signature: accepted") != std::string::npos;
}

Sample runOnce(const BenchSettings& settings, const Program& program, const Case& c) {
  const auto result = settings.workdir / "usage.txt";
  const auto report = settings.workdir / "launcher.err";
  // Removed first so a run that writes no result parses nothing and keeps the defaults (exit
  // status -1) rather than the previous run's numbers.
  std::filesystem::remove(result);
  std::vector<std::string> command{KORVANE_BENCH_SIM, "run", "--latency-us", std::to_string(c.latencyUs)};
  if (c.unplugAfter > 0) {
    command.insert(command.end(), {"--unplug-after", std::to_string(c.unplugAfter)});
  }
  // The chain is launcher, then this binary's measure mode, then the program with the image
  // appended.
  command.insert(command.end(), {"--", settings.self.string(), "measure", result.string(), "--"});
  command.insert(command.end(), program.command.begin(), program.command.end());
  command.push_back(c.image.string());
  // The launcher's own usage is dropped; its standard error holds the report.
  runMeasured(command, report.string());
  Sample sample;
  parseUsage(fileText(result), sample.usage);
  readReport(report, sample);
  return sample;
}

bool valid(const Sample& sample, const Case& c, const Program& program) {
  // A dock that leaves mid-update need not succeed; the measure step only has to have written a
  // non-negative exit status.
  if (c.unplugAfter > 0) return sample.usage.exitStatus >= 0;
  if (sample.usage.exitStatus == 0 && sample.transfers == c.transfers && sample.signatureAccepted) return true;
  std::cerr << "bench_wire: " << program.name << " did not update the dock as expected (exit "
            << sample.usage.exitStatus << ", " << sample.transfers << " of " << c.transfers << " transfers"
            << (sample.signatureAccepted ? "" : ", signature not accepted") << ")\n";
  return false;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto n = values.size();
  if (n == 0) return 0;
  // An even count averages the middle two: {1, 2, 3, 4} gives 2.5.
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Medians mediansOf(const std::vector<Sample>& samples) {
  std::vector<double> wall, cpu, switches, rss;
  for (const auto& s : samples) {
    wall.push_back(s.usage.wallSeconds);
    cpu.push_back(s.usage.cpuSeconds);
    switches.push_back(static_cast<double>(s.usage.contextSwitches) /
                       static_cast<double>(std::max<std::size_t>(s.transfers, 1)));
    rss.push_back(static_cast<double>(s.usage.peakRssKiB) / 1024.0);
  }
  const auto [low, high] = std::minmax_element(wall.begin(), wall.end());
  // minmax_element returns end iterators for an empty list, so min and max fall back to 0.
  return {median(wall), median(cpu), median(switches), median(rss), wall.empty() ? 0 : *low, wall.empty() ? 0 : *high};
}

void printCase(const BenchSettings& settings, const Case& c, const std::vector<Medians>& m, double fileMiB) {
  std::printf("\nimage %zu bytes (file %.2f MiB), latency %zu us, %zu transfers%s, median of %zu alternating runs\n",
              c.imageSize, fileMiB, c.latencyUs, c.unplugAfter > 0 ? c.unplugAfter : c.transfers,
              c.unplugAfter > 0 ? " (dock leaves after these)" : "", settings.runs);
  std::printf("  %-12s %10s %15s %10s %14s %13s\n", "program", "wall s", "(min-max)", "CPU s", "switches/xfer",
              "peak RSS MiB");
  const auto programList = programs(settings);
  for (std::size_t i = 0; i < m.size(); ++i) {
    std::printf("  %-12s %10.3f %7.3f-%-7.3f %10.3f %14.2f %13.1f\n", programList[i].name, m[i].wall, m[i].wallLow,
                m[i].wallHigh, m[i].cpu, m[i].switchesPerTransfer, m[i].peakRssMiB);
  }
  if (c.unplugAfter > 0) {
    std::printf(
        "  memory case: compare peak RSS only (wall and CPU include each program's handling of the dock leaving)\n");
  } else {
    // Above 1 means ours took longer or used more CPU than the baseline.
    std::printf("  ours/baseline: wall %.3f x, CPU %.3f x\n", m[1].wall / m[0].wall, m[1].cpu / m[0].cpu);
  }
  std::printf("  peak RSS: baseline = file + %.1f MiB, ours = file + %.1f MiB\n", m[0].peakRssMiB - fileMiB,
              m[1].peakRssMiB - fileMiB);
}

std::optional<std::vector<Medians>> runCase(const BenchSettings& settings, const Case& c) {
  const auto programList = programs(settings);
  std::vector<std::vector<Sample>> samples(programList.size());
  bool ok = true;
  for (std::size_t run = 0; run < settings.runs; ++run) {
    for (std::size_t p = 0; p < programList.size(); ++p) {  // A B A B ...
      samples[p].push_back(runOnce(settings, programList[p], c));
      // valid is evaluated first, so every sample is checked and reported, not only up to the
      // first failure.
      ok = valid(samples[p].back(), c, programList[p]) && ok;
    }
  }
  std::vector<Medians> medians;
  for (const auto& s : samples) medians.push_back(mediansOf(s));
  printCase(settings, c, medians, static_cast<double>(c.imageSize + kBinOverhead) / kMiB);
  std::fflush(stdout);
  // Printed even when a run was invalid; the case then reports failure.
  if (!ok) return std::nullopt;
  return medians;
}

// Wall and CPU for a complete update of `transfers`, scaled per transfer from a measured case.
void printExtrapolation(const BenchSettings& settings, const Case& measured, const std::vector<Medians>& m,
                        std::size_t transfers) {
  // Scaled per transfer: 1,000 measured transfers at 5 s and a 100,000-transfer target print 500
  // s.
  const double scale = static_cast<double>(transfers) / static_cast<double>(measured.transfers);
  std::printf("  extrapolated to %zu transfers from the %zu-byte image at %zu us:", transfers, measured.imageSize,
              measured.latencyUs);
  const auto programList = programs(settings);
  for (std::size_t i = 0; i < m.size(); ++i) {
    std::printf(" %s wall %.1f s CPU %.1f s;", programList[i].name, m[i].wall * scale, m[i].cpu * scale);
  }
  std::printf("\n");
}

void isolateHome(const BenchSettings& settings) {
  const auto home = settings.workdir / "home";
  // Children inherit these, so both programs' home and config folders lie inside the work folder.
  std::filesystem::create_directories(home / "Downloads");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
}

bool runRssCase(const BenchSettings& settings, const std::vector<std::pair<Case, std::vector<Medians>>>& largest) {
  // rssSize is the whole file, so the image is 772 bytes smaller; runBench calls this only when
  // rssSize exceeds 772.
  const std::size_t imageSize = settings.rssSize - kBinOverhead;
  const auto image = makeImage(settings, imageSize);
  if (!image) return false;
  // Latency 0, and the dock leaves after rssTransfers transfers.
  const Case c{imageSize, 0, settings.rssTransfers, *image, transfersFor(*image)};
  const auto medians = runCase(settings, c);
  // Each passing latency case of the last listed size is scaled to this image's complete transfer
  // count.
  for (const auto& [measured, m] : largest) printExtrapolation(settings, measured, m, c.transfers);
  return medians.has_value();
}

}  // namespace

bool runBench(const BenchSettings& settings) {
  isolateHome(settings);
  std::printf("bench_wire: work in %s\n", settings.workdir.c_str());
  bool ok = true;
  std::vector<std::pair<Case, std::vector<Medians>>> largest;
  for (const auto size : settings.sizes) {
    const auto image = makeImage(settings, size);
    if (!image) {
      std::cerr << "bench_wire: cannot make a " << size << "-byte image\n";
      // A missing image stops the whole bench, while a failed case only marks it failed.
      return false;
    }
    const auto transfers = transfersFor(*image);
    for (const auto latency : settings.latenciesUs) {
      const Case c{size, latency, 0, *image, transfers};
      const auto medians = runCase(settings, c);
      ok = medians.has_value() && ok;
      // Only passing cases of the last size in the list are kept for extrapolation.
      if (medians && size == settings.sizes.back()) largest.emplace_back(c, *medians);
    }
  }
  if (settings.rssSize > kBinOverhead) ok = runRssCase(settings, largest) && ok;
  return ok;
}

}  // namespace korvane::bench
