// A whole signed update of a 256 KiB image against the in-process virtual dock with no
// injected latency: host time per update and the number of control transfers it takes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "log/console.h"
#include "protocol/timing.h"
#include "protocol/update_sequence.h"
#include "sim/in_process_backend.h"
#include "sim/test_image.h"
#include "usb/driver.h"
#include "usb/ids.h"

namespace korvane {
namespace {

// Size of the payload the image spec asks for: 256 × 1024 = 262,144 bytes.
constexpr std::size_t kImageSize = 256 * 1024;

// Polls every 1 ms; returns false once 5 s pass without deviceInfo.
bool waitForDevice(const Driver& driver) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!driver.deviceInfo()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The protocol log goes to a throw-away home; console lines are dropped.
void quietTemporaryHome() {
  // mkdtemp fills in the XXXXXX in place, so the string's own buffer is passed; HOME changes only
  // when the folder was made.
  std::string pattern = (std::filesystem::temp_directory_path() / "korvane-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) ::setenv("HOME", pattern.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  setConsoleSink([](ConsoleChannel, std::string_view) {});
}

// The key and the signed image are made once; each iteration builds a fresh backend, dock and
// driver with the clock paused, so only secure_update_binary is timed.
void runUpdates(benchmark::State& state, sim::ImagePattern pattern) {
  quietTemporaryHome();
  // Sleeps through the sleeper cost no time.
  setSleeperForTesting([](double) {});
  const auto key = sim::SigningKey::generate();
  if (!key) {
    state.SkipWithError("cannot make a signing key");
    return;
  }
  sim::ImageSpec imageSpec;
  imageSpec.size = kImageSize;
  imageSpec.pattern = pattern;
  const Bytes bin = sim::makeSignedImage(imageSpec, *key);

  std::size_t transfers = 0;
  bool allSucceeded = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto backend = std::make_shared<sim::InProcessBackend>();
    sim::DockOptions options;
    options.rebootDelay = std::chrono::milliseconds(0);
    auto dock = backend->plug(options);
    auto driver = std::make_shared<Driver>(controllerVendorID, controllerProductID, backend);
    // Published before the update and cleared before shutdown, as secure_update_binary is given no
    // driver.
    global_driver.store(driver);
    if (!waitForDevice(*driver)) {
      state.SkipWithError("the virtual dock was not found");
      return;
    }
    state.ResumeTiming();

    // The update is evaluated first, so every iteration runs its update even after an earlier
    // failure.
    allSucceeded = secure_update_binary(bin, {}, "pss") && allSucceeded;

    state.PauseTiming();
    // Overwritten each pass; each dock is new, so this is one update's count.
    transfers = dock->transfers().size();
    global_driver.store(nullptr);
    driver->shutdown();
    state.ResumeTiming();
  }
  // A failed update is reported only after all five iterations.
  if (!allSucceeded) state.SkipWithError("an update failed");
  state.counters["transfers"] = static_cast<double>(transfers);
  state.counters["image_bytes"] = static_cast<double>(kImageSize);
  setSleeperForTesting({});
  setConsoleSink({});
}

void BM_WholeUpdate256KiBRandom(benchmark::State& state) { runUpdates(state, sim::ImagePattern::Random); }
void BM_WholeUpdate256KiBMixed(benchmark::State& state) { runUpdates(state, sim::ImagePattern::Mixed); }

BENCHMARK(BM_WholeUpdate256KiBRandom)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WholeUpdate256KiBMixed)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
