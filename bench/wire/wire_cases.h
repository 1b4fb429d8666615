// The cases of the wire-speed benchmark: which images, latencies and runs, how one program's
// run is made and checked, and the table of medians and ratios.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace korvane::bench {

struct BenchSettings {
  std::size_t runs = 5;                           // of each program, alternating
  std::vector<std::size_t> sizes{65536, 262144};  // firmware image bytes
  std::vector<std::size_t> latenciesUs{0, 1000};  // added to every transfer
  std::size_t rssSize = 16 * 1024 * 1024;         // BIN file bytes of the memory case; 0 skips it
  std::size_t rssTransfers = 20000;               // the memory case's dock leaves after these
  std::filesystem::path workdir;                  // images, results, the programs' HOME
  std::filesystem::path self;                     // this program, for "measure"
  std::filesystem::path ours;                     // korvane-vad to measure; empty: the one built here
};

// Runs every case and prints its table; false when a run failed or sent other transfers.
bool runBench(const BenchSettings& settings);

}  // namespace korvane::bench
