// Several docks updated at once against the in-process virtual dock with 1 ms per transfer
// (a full-speed controller's pace): the wall time of 1 dock and of 4 docks, one worker and
// one link each. The counter "vs_one_dock" of the 4-dock case is its wall time over the
// 1-dock case's; the goal is at most 1.25.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "log/console.h"
#include "protocol/timing.h"
#include "sim/in_process_backend.h"
#include "sim/test_image.h"
#include "update/parallel_runs.h"
#include "usb/ids.h"

namespace korvane {
namespace {

constexpr std::size_t kImageSize = 4 * 1024;  // 64 blocks: about 0.8 s of transfers at 1 ms each
double oneDockSeconds = 0;

void quietTemporaryHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvane-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) ::setenv("HOME", pattern.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  setConsoleSink([](ConsoleChannel, std::string_view) {});
}

void updateDocks(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  quietTemporaryHome();
  setSleeperForTesting([](double) {});
  const auto key = sim::SigningKey::generate();
  if (!key) return state.SkipWithError("cannot make a signing key");
  sim::ImageSpec imageSpec;
  imageSpec.size = kImageSize;
  imageSpec.pattern = sim::ImagePattern::Random;
  const SharedImage image(sim::makeSignedImage(imageSpec, *key));
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto backend = std::make_shared<sim::InProcessBackend>();
    sim::DockOptions options;
    options.rebootDelay = std::chrono::milliseconds(0);
    options.latency = std::chrono::milliseconds(1);
    for (std::size_t i = 0; i < count; ++i) backend->plug(options);
    auto driver = std::make_shared<Driver>(controllerVendorID, controllerProductID, backend);
    while (driver->attachedDevices().size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ParallelRuns runs(driver, driver->attachedDevices(), image);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    runs.start();
    runs.waitFor(std::chrono::minutes(5));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    for (const auto& r : runs.results()) {
      if (!r.updated) state.SkipWithError("a dock failed to update");
    }
    driver->shutdown();
    state.ResumeTiming();
  }
  seconds /= static_cast<double>(state.iterations());
  if (count == 1) oneDockSeconds = seconds;
  state.counters["seconds"] = seconds;
  if (count > 1 && oneDockSeconds > 0) state.counters["vs_one_dock"] = seconds / oneDockSeconds;
  setSleeperForTesting({});
  setConsoleSink({});
}

BENCHMARK(updateDocks)->Arg(1)->Arg(4)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
