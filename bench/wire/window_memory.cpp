// The window's memory over one update: the real ViewController on the system driver, run
// under the virtual dock's launcher. Prints the resident size when idle (a dock attached, the
// window shown), the peak during the run and the resident size once the run has ended and
// its final dialog was answered.
//
//   korvane-vad-sim run --unplug-after 20000 -- bench_window_memory IMAGE > /dev/null
//
// (the result is the last line on standard error; standard output carries the protocol lines).
//
// Every modal dialog (the final alert when the dock leaves mid-image) is answered with OK.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "ui/view_controller.h"
#include "usb/driver.h"
#include "usb/system_driver.h"

namespace {

// One field of /proc/self/status in KiB (VmRSS, VmHWM).
long statusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

// Runs the event loop until `done` holds or `limitMs` passes; true when it held.
template <typename Done>
bool spinUntil(Done done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void spinFor(int ms) {
  spinUntil([] { return false; }, ms);
}

bool controllerAttached() {
  const auto driver = korvane::global_driver.load();
  return driver && !driver->attachedDevices().empty();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_window_memory IMAGE (under korvane-vad-sim run)\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  korvane::makeSystemDriver();
  korvane::ui::ViewController window([] { return std::optional<nlohmann::json>(); });
  window.show();
  if (!spinUntil(controllerAttached, 10000)) {
    std::fprintf(stderr, "bench_window_memory: no controller attached\n");
    return 1;
  }
  spinFor(1500);
  const long idle = statusKiB("VmRSS");

  int answered = 0;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&answered] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      dialog->accept();
      ++answered;
    }
  });
  answerer.start(50);

  window.setBinPath(QString::fromLocal8Bit(argv[1]));
  window.btnNext()->click();
  const bool ended =
      spinUntil([&] { return !window.updateRunning() && answered > 0 && window.btnNext()->isEnabled(); }, 3600 * 1000);
  spinFor(1000);
  const long peak = statusKiB("VmHWM");
  const long after = statusKiB("VmRSS");

  std::fprintf(stderr,
               "window idle RSS %.1f MiB, peak %.1f MiB (idle + %.1f MiB), after the run %.1f MiB (idle + %.1f MiB)\n",
               mib(idle), mib(peak), mib(peak - idle), mib(after), mib(after - idle));
  std::fflush(nullptr);
  std::_Exit(ended ? 0 : 1);
}
