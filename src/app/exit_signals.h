// A session ending (SIGTERM, SIGHUP) or Ctrl-C in the terminal that started the window
// (SIGINT) ends the event loop instead of killing the process, so that main() can still
// stop a run under way and reboot the controller before the process exits. The handler only
// writes the signal number to a pipe; the event loop reads it.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace korvane::app {

class ExitSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; at most one instance per process.
  explicit ExitSignals(QObject* parent = nullptr);

  // Also called for every signal (on the GUI thread): a signal that arrives while a stop
  // is already under way asks the run to stop at once.
  void setOnSignal(std::function<void()> onSignal) { onSignal_ = std::move(onSignal); }
  ~ExitSignals() override;
  ExitSignals(const ExitSignals&) = delete;
  ExitSignals& operator=(const ExitSignals&) = delete;

 private:
  void readSignal();

  QSocketNotifier* notifier_ = nullptr;
  std::function<void()> onSignal_;
};

}  // namespace korvane::app
