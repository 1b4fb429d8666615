// Saves a picture of every window and dialog of the application, drawn offscreen, into the
// folder given as the first argument: the main window, the progress window, each kind of box,
// the success dialog and the About box. QT_SCALE_FACTOR=2 gives the pictures at 200 %; LANG
// picks the language as it does for the application; "--font-points N" sets the desktop font.
//   ui_screenshots FOLDER [--font-points N]
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>

#include "ui/about_dialog.h"
#include "ui/always_on_top_window.h"
#include "ui/app_delegate.h"
#include "ui/progress_view_controller.h"
#include "ui/progress_window_controller.h"
#include "ui/success_dialog.h"
#include "ui/translations.h"
#include "ui/view_controller.h"
#include "update/update_state.h"

namespace {

// Set from the first argument before the first picture is saved.
QString outputFolder;
// Cleared by any picture that fails to save; main turns it into exit status 1.
bool allSaved = true;

// Pending events are processed first, so layout and repaint changes made just before the call
// appear in the picture.
void save(QWidget* widget, const QString& name) {
  QCoreApplication::processEvents();
  const QString path = QDir(outputFolder).filePath(name + QStringLiteral(".png"));
  if (!widget->grab().save(path)) {
    std::fprintf(stderr, "could not save %s\n", qPrintable(path));
    allSaved = false;
  }
}

// Grabs the modal widget that `show` brings up (and runs its loop), then lets `dismiss` end it.
template <typename T>
void saveModal(const QString& name, const std::function<void()>& show, const std::function<void(T*)>& dismiss) {
  // The timer is started before show() because show() may not return until the dialog is
  // dismissed. Its ticks then run inside the dialog's own event loop. It stops before saving, so
  // each dialog is grabbed once.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
    if (widget == nullptr || !widget->isVisible()) return;
    poll.stop();
    save(widget, name);
    dismiss(widget);
  });
  poll.start(10);
  show();
}

// For boxes whose showing call has already returned: every visible box among the parent's children
// is saved and closed, so the next box shown on the same parent is not mistaken for it.
void saveBoxOn(QWidget* parent, const QString& name) {
  for (QMessageBox* box : parent->findChildren<QMessageBox*>()) {
    if (!box->isVisible()) continue;
    save(box, name);
    box->close();
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // The offscreen platform is chosen only when QT_QPA_PLATFORM is unset, so another platform can
  // still be forced from the environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Either exactly one argument, or the folder followed by --font-points and its value; any other
  // count prints the usage and exits with 2.
  const bool fontGiven = argc == 4 && QByteArray(argv[2]) == "--font-points";
  if (argc != 2 && !fontGiven) {
    std::fprintf(stderr, "usage: %s <folder> [--font-points N]\n", argv[0]);
    return 2;
  }
  if (fontGiven) {
    QFont font = QApplication::font();
    font.setPointSizeF(QByteArray(argv[3]).toDouble());
    QApplication::setFont(font);
  }
  // Translations go in before any window is built, so every text is created in the chosen
  // language.
  korvane::ui::installTranslations(app);
  outputFolder = QString::fromLocal8Bit(argv[1]);
  // mkpath also creates any missing parent folders.
  QDir().mkpath(outputFolder);

  korvane::ui::ViewController window([] { return std::optional<nlohmann::json>(); });
  korvane::ui::AppDelegate delegate({"1.0.0", "1"}, [] { return std::string("2026-12-12"); });
  delegate.installMenu(window);
  // A quit action that does nothing.
  window.setQuitAction([] {});
  window.show();
  save(&window, QStringLiteral("main-window"));
  window.setBinPath(QStringLiteral("/home/user/Downloads/korvane-vad-0102.bin"));
  save(&window, QStringLiteral("main-window-file-chosen"));

  // The version is set before the window opens so the status line carries it. Both main buttons
  // are disabled, as they are while a run goes on.
  window.state().setStrVersion("0100");
  window.showProgressDialog();
  window.setExitEnabled(false);
  window.setNextEnabled(false);
  auto* progress = window.progressWindowController()->contentViewController();
  // A 42% report, then event processing, so the line and the bar show it before the grab.
  window.callbackUpdateProgress("", 42.0);
  QCoreApplication::processEvents();
  save(window.progressWindowController()->window(), QStringLiteral("progress-window"));
  // The abort question is found among the progress window's children once this call returns.
  progress->showExitConfirmation();
  saveBoxOn(window.progressWindowController()->window(), QStringLiteral("abort-confirmation"));
  window.closeProgressDialog();

  // The success dialog runs its own loop, so it is grabbed from saveModal's timer and ended with
  // its Confirm button.
  saveModal<korvane::ui::SuccessDialog>(
      QStringLiteral("success-dialog"), [&] { window.showCustomDialog(); },
      [](korvane::ui::SuccessDialog* dialog) { dialog->confirmButton()->click(); });

  window.setExitEnabled(false);
  window.setNextEnabled(false);
  window.dialogErrorStop("Firmware update failed", "Failed to flash VAD firmware. Please try again.");
  saveBoxOn(&window, QStringLiteral("alert-update-failed"));
  window.dialogErrorStop("No dock detected.", "No dock is connected.\nCheck your connection and try again.");
  saveBoxOn(&window, QStringLiteral("alert-no-dock"));
  // A box with an empty title.
  window.dialogErrorStop("", "Current version: 0100.");
  saveBoxOn(&window, QStringLiteral("alert-version"));
  window.showExitConfirmation();
  saveBoxOn(&window, QStringLiteral("quit-confirmation"));

  // These two block until answered, so they go through saveModal; the file chooser is rejected, so
  // no file is taken.
  saveModal<QMessageBox>(
      QStringLiteral("message-no-bin-file"),
      [&] { window.showMessageBox("No BIN file selected.", "Please choose a BIN file before clicking Next."); },
      [](QMessageBox* box) { box->accept(); });
  saveModal<QFileDialog>(
      QStringLiteral("open-panel"), [&] { window.btnOpenFileSelector(); }, [](QFileDialog* panel) { panel->reject(); });

  delegate.showAbout();
  save(delegate.aboutDialog(), QStringLiteral("about"));
  delegate.aboutDialog()->close();
  // Exit 0 only when every picture was saved.
  return allSaved ? 0 : 1;
}
