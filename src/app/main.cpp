// korvane-vad-updater: the window application. Starts the toolkit, the USB driver, the main
// window and the application shell, then runs until the user quits.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "log/file_logger.h"
#include "log/timestamp.h"
#include "power/sleep_inhibitor.h"
#include "ui/app_delegate.h"
#include "ui/command_line_file.h"
#include "ui/translations.h"
#include "ui/view_controller.h"
#include "usb/system_driver.h"

int main(int argc, char* argv[]) {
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
  window.setKeepAwake([] { return korvane::preventSleep("Korvane VAD Firmware Updater", "Updating the dock's firmware"); });
  delegate.installMenu(window);
  if (const auto file = korvane::ui::binFileFromArguments(QApplication::arguments())) window.setBinPath(*file);
  window.show();
  delegate.applicationDidFinishLaunching();

  const int status = QApplication::exec();
  korvane::FileLogger::shared().flush();
  // The USB monitor thread, and in the middle of a run the update worker, live until the
  // process ends: nothing may be torn down under them, so no static destructor runs.
  std::fflush(nullptr);
  std::_Exit(status);
}
