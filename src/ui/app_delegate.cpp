/*
 * Owns the application-wide actions: the File and Help menus on the main window, the About box and
 * update check dialog they open, and what happens at quit. installMenu must run first, since it
 * stores the window the dialogs are placed against and that quitRequested consults. At quit the
 * log is flushed and update check fetches get up to three seconds to end.
 */
#include "ui/app_delegate.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenuBar>

#include "log/console.h"
#include "log/file_logger.h"
#include "log/log_file_check.h"
#include "ui/about_dialog.h"
#include "ui/update_check_dialog.h"
#include "ui/view_controller.h"

namespace korvane::ui {

AppDelegate::AppDelegate(BundleInfo bundle, std::function<std::string()> today, QObject* parent)
    : QObject(parent), bundle_(std::move(bundle)), today_(std::move(today)) {
  // Whether closing the last window quits is read once here, at construction.
  QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
  // Lines still queued for the application log reach the disk before the process ends.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    FileLogger::shared().flush();
    stopBackgroundWork();
  });
}

void AppDelegate::installMenu(ViewController& window) {
  window_ = &window;
  QMenuBar* bar = window.menuBar();
  QMenu* fileMenu = bar->addMenu(QCoreApplication::translate("AppDelegate", "&File"));
  fileMenu->setAccessibleName(QCoreApplication::translate("AppDelegate", "File"));
  checkAction_ = fileMenu->addAction(QCoreApplication::translate("AppDelegate", "Check for &Updates..."), this,
                                     &AppDelegate::showUpdateCheck);
  checkAction_->setObjectName(QStringLiteral("actionCheckForUpdates"));
  fileMenu->addSeparator();
  quitAction_ =
      fileMenu->addAction(QCoreApplication::translate("AppDelegate", "&Quit"), this, &AppDelegate::quitRequested);
  quitAction_->setObjectName(QStringLiteral("actionQuit"));
  quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // ApplicationShortcut lets Ctrl+Q work while any of the application's windows has focus.
  quitAction_->setShortcutContext(Qt::ApplicationShortcut);
  // QuitRole and AboutRole let Qt move these actions into the application menu on macOS.
  quitAction_->setMenuRole(QAction::QuitRole);

  QMenu* helpMenu = bar->addMenu(QCoreApplication::translate("AppDelegate", "&Help"));
  helpMenu->setAccessibleName(QCoreApplication::translate("AppDelegate", "Help"));
  aboutAction_ = helpMenu->addAction(
      QCoreApplication::translate("AppDelegate", "&About %1").arg(QString::fromUtf8(kApplicationName)), this,
      &AppDelegate::showAbout);
  aboutAction_->setObjectName(QStringLiteral("actionAbout"));
  aboutAction_->setMenuRole(QAction::AboutRole);
}

void AppDelegate::applicationDidFinishLaunching() {
  consoleLine("Application launched successfully");
  FileLogger::shared().writeToFile("Application launched successfully");
  // Said once at launch: updates go on without these logs.
  for (const auto& refused : refusedLogFiles()) std::fprintf(stderr, "korvane-vad-updater: %s\n", refused.c_str());
}

void AppDelegate::showAbout() {
  // A box already open is closed before the new one is built, so reopening shows a fresh date.
  if (about_) about_->close();
  // Without a today function the date is empty.
  about_ = new AboutDialog(bundle_, today_ ? today_() : std::string(), window_);
  about_->show();
  about_->raise();
  about_->activateWindow();
}

void AppDelegate::showUpdateCheck() {
  if (!window_) return;
  if (updateCheck_) updateCheck_->close();
  // The dialog gets the shared background-work counter that stopBackgroundWork waits on.
  updateCheck_ = new UpdateCheckDialog(*window_, backgroundWork_);
  updateCheck_->show();
  updateCheck_->raise();
  updateCheck_->activateWindow();
}

void AppDelegate::stopBackgroundWork() {
  if (updateCheck_) updateCheck_->stopWork();
  // A fetch notices the stop within about a second; the process does not end under it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // Polls every 20 ms; after three seconds it returns even while work is still counted, e.g. a
  // fetch that has not yet noticed the stop.
  while (*backgroundWork_ > 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void AppDelegate::quitRequested() {
  // During an update, quitting becomes a question to the user instead of an exit.
  if (window_ && window_->updateRunning()) {
    window_->showExitConfirmation();
    return;
  }
  if (window_) {
    window_->quitApplication();
  } else {
    // Before installMenu there is no window, so the event loop is left directly with code 0.
    QCoreApplication::exit(0);
  }
}

}  // namespace korvane::ui
