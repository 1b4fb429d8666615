#include "app/exit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

namespace korvane::app {
namespace {

int signalPipe[2] = {-1, -1};  // read end, write end; the handler only writes

constexpr int kExitSignals[] = {SIGTERM, SIGHUP, SIGINT};

void onExitSignal(int signalNumber) {
  const int savedErrno = errno;  // the interrupted code may be about to read it
  const auto byte = static_cast<unsigned char>(signalNumber);
  const auto written = ::write(signalPipe[1], &byte, 1);
  static_cast<void>(written);
  errno = savedErrno;
}

}  // namespace

ExitSignals::ExitSignals(QObject* parent) : QObject(parent) {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &ExitSignals::readSignal);
  for (const int number : kExitSignals) {
    struct sigaction action {};
    action.sa_handler = onExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
  }
}

ExitSignals::~ExitSignals() {
  for (const int number : kExitSignals) std::signal(number, SIG_DFL);
}

void ExitSignals::readSignal() {
  unsigned char byte = 0;
  if (::read(signalPipe[0], &byte, 1) != 1) return;
  if (onSignal_) onSignal_();
  // The conventional status of a process ended by the signal.
  QCoreApplication::exit(128 + byte);
}

}  // namespace korvane::app
