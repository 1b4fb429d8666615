// The application's shell: logs the launch, keeps the application running until its last
// window closes or the user quits, and offers the application menu (Check for Updates, About,
// Quit).
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "ui/about_dialog.h"
#include "ui/about_info.h"
#include "ui/update_check_dialog.h"

class QAction;
class QMainWindow;

namespace korvane::ui {

class ViewController;

class AppDelegate : public QObject {
  Q_OBJECT

 public:
  // `today` gives the day shown in the About box ("yyyy-MM-dd").
  AppDelegate(BundleInfo bundle, std::function<std::string()> today, QObject* parent = nullptr);

  // Adds the application menu to the main window's menu bar.
  void installMenu(ViewController& window);
  // Writes the launch line to standard output and to the application log.
  void applicationDidFinishLaunching();
  static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

  QAction* aboutAction() const { return aboutAction_; }
  QAction* quitAction() const { return quitAction_; }
  QAction* checkForUpdatesAction() const { return checkAction_; }
  UpdateCheckDialog* updateCheckDialog() const { return updateCheck_; }
  AboutDialog* aboutDialog() const { return about_; }

 public slots:
  void showAbout();
  // File > Check for Updates...: the catalog's newest firmware for the dock.
  void showUpdateCheck();
  // Ends the application at once when no update runs; during a run, asks first.
  void quitRequested();

 private:
  // Before the application exits: stops the update check's fetches and waits (at most 3 s)
  // until their threads have left libcurl.
  void stopBackgroundWork();

  BundleInfo bundle_;
  std::function<std::string()> today_;
  QPointer<ViewController> window_;
  QPointer<AboutDialog> about_;
  QAction* aboutAction_ = nullptr;
  QAction* quitAction_ = nullptr;
  QAction* checkAction_ = nullptr;
  QPointer<UpdateCheckDialog> updateCheck_;
  // The update check's threads still at work: stopped and briefly waited for before exit.
  std::shared_ptr<std::atomic<int>> backgroundWork_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace korvane::ui
