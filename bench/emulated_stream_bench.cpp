// Cost of one control transfer when a 64 KiB image (1,024 SFWd blocks, about 11 transfers
// each) streams through the virtual dock behind umockdev, with the real libusb backend and
// Driver. Re-executes itself under umockdev's preload when that is missing.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "log/console.h"
#include "protocol/channel.h"
#include "protocol/timing.h"
#include "sim/controller_model.h"
#include "sim/umockdev/emulated_bus.h"
#include "usb/driver.h"
#include "usb/ids.h"
#include "usb/libusb_backend.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;

// kBlocks × kBlockLength = 1,024 × 64 = 65,536 bytes, the 64 KiB image.
constexpr std::size_t kBlocks = 1024;
constexpr std::size_t kBlockLength = 64;
constexpr unsigned kTaskInterface = 3;

// One image: SFWi, then one SFWd per block, each followed by the same wait_for_command call and a
// read of its reply (6 bytes after SFWi, 1 after each SFWd).
void streamImage() {
  write_4cc("SFWi", std::nullopt, kTaskInterface);
  wait_for_command(100, 0.0, kTaskInterface);
  read_data(6, kTaskInterface);
  Bytes block(kBlockLength);
  for (std::size_t i = 0; i < kBlocks; ++i) {
    // Byte j of block i is (i*7 + j) mod 256, so neighbouring blocks differ by 7 at every byte.
    for (std::size_t j = 0; j < kBlockLength; ++j) block[j] = static_cast<std::uint8_t>(i * 7 + j);
    write_4cc("SFWd", block, kTaskInterface);
    wait_for_command(100, 0.0, kTaskInterface);
    read_data(1, kTaskInterface);
  }
}

void BM_StreamImageThroughEmulatedDock(benchmark::State& state) {
  setConsoleSink([](ConsoleChannel, std::string_view) {});
  // Sleeps through the sleeper become no-ops.
  setSleeperForTesting([](double) {});
  auto bus = std::make_unique<sim::EmulatedBus>();
  auto model = std::make_shared<sim::ControllerModel>();
  bus->addDock(model);
  auto backend = std::make_shared<LibusbBackend>();
  auto driver = std::make_shared<Driver>(controllerVendorID, controllerProductID, backend);
  // Polls every 1 ms for up to 5 s until the driver reports the virtual dock.
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!driver->deviceInfo() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  if (!driver->deviceInfo()) {
    state.SkipWithError("the virtual dock was not found");
  } else {
    global_driver.store(driver);
    std::size_t transfers = 0;
    for (auto _ : state) {
      const auto before = model->transferCount();
      streamImage();
      // The model's count before and after one image gives that image's transfers, summed over all
      // iterations.
      transfers += model->transferCount() - before;
    }
    state.counters["transfers_per_image"] =
        benchmark::Counter(static_cast<double>(transfers) / static_cast<double>(state.iterations()));
    // kIsRate divides the total by the elapsed seconds and kInvert flips it, giving seconds per
    // transfer: 11,000 transfers in 2.2 s report 0.2 ms.
    state.counters["time_per_transfer"] =
        benchmark::Counter(static_cast<double>(transfers), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
  // Runs on the skip path too: the shared driver is cleared before shutdown, then driver, backend
  // and bus are released in that order.
  global_driver.store(nullptr);
  driver->shutdown();
  driver.reset();
  backend.reset();
  bus.reset();
  setSleeperForTesting({});
  setConsoleSink({});
}
BENCHMARK(BM_StreamImageThroughEmulatedDock)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  // execv only returns on failure; on success the same arguments run again with the preload
  // library set.
  if (!sim::EmulatedBus::preloaded()) {
    ::setenv("LD_PRELOAD", "libumockdev-preload.so.0", 1);
    ::execv("/proc/self/exe", argv);
    std::perror("cannot restart under umockdev's preload");
    return 1;
  }
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
