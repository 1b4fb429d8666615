// korvane-vad-updater: the window application. Starts the toolkit, the USB driver, the main
// window and the application shell, then runs until the user quits.
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/exit_signals.h"
#include "app/startup_options.h"
#include "log/file_logger.h"
#include "log/timestamp.h"
#include "power/sleep_inhibitor.h"
#include "ui/app_delegate.h"
#include "ui/command_line_file.h"
#include "ui/translations.h"
#include "ui/view_controller.h"
#include "update/permission_diagnosis.h"
#include "usb/libusb_backend.h"
#include "usb/system_driver.h"

namespace {

// A run asked to stop ends at its next transfer and reboots the controller: seconds, or the
// transfer bounds of a dock that stopped answering.
constexpr std::chrono::seconds kRunStopLimit{30};

// A controller attached but not openable, named with what to do; the controllers this
// program holds open (another dock, the one a run holds) are never counted.
std::optional<std::string> attachedButUnopened() {
  const auto driver = korvane::global_driver.load();
  const auto attached = driver ? korvane::controllersNotOpenedBy(*driver) : korvane::listAttachedControllers();
  if (attached.empty()) return std::nullopt;
  std::vector<std::string> locations;
  for (const auto& controller : attached) locations.push_back(controller.location);
  return korvane::permissionDiagnosis(locations, korvane::currentAccessFacts());
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const auto status = korvane::app::answerBeforeWindow(argc, argv)) return *status;
  QApplication app(argc, argv);
  // No display name: Qt would append it to every window title ("Firmware update successful!" must
  // read exactly so).
  QApplication::setApplicationName(QStringLiteral("korvane-vad-updater"));
  QApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("korvane-vad-updater"));
  korvane::ui::installTranslations(app);

  korvane::makeSystemDriver();

  korvane::ui::AppDelegate delegate({KORVANE_VERSION, KORVANE_BUILD_NUMBER}, [] { return korvane::logDate(); });
  korvane::ui::ViewController window;
  window.setKeepAwake(
      [] { return korvane::preventSleep("Korvane VAD Firmware Updater", "Updating the dock's firmware"); });
  window.setAccessProbe(attachedButUnopened);
  korvane::app::ExitSignals exitSignals;
  exitSignals.setOnSignal([&window] { window.stopAgainIfStopping(); });
  delegate.installMenu(window);
  if (const auto file = korvane::ui::binFileFromArguments(QApplication::arguments())) window.setBinPath(*file);
  window.show();
  delegate.applicationDidFinishLaunching();

  const int status = QApplication::exec();
  // Quit or Abort confirmed during a run, or a signal: the dock is not left mid-update by us.
  window.finishRunBeforeExit(kRunStopLimit);
  korvane::FileLogger::shared().flush();
  // The USB monitor thread, and in the middle of a run the update worker, live until the
  // process ends: nothing may be torn down under them, so no static destructor runs.
  std::fflush(nullptr);
  std::_Exit(status);
}
