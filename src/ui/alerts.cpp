#include "ui/alerts.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <memory>

#include "ui/about_info.h"
#include "ui/shown_texts.h"

namespace korvane::ui {
namespace {

QString translated(const char* english) { return QCoreApplication::translate("Alerts", english); }

// The explanation's width: 300 px as written for English; a translation gets the room its
// longest line needs (up to a limit), so that no line breaks in the middle of a phrase.
int explanationWidth(const QMessageBox* box, const QString& text) {
  constexpr int kWritten = 300;
  constexpr int kWidest = 640;
  if (!windowTranslated()) return kWritten;
  const QFontMetrics metrics(box->font());
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  return std::clamp(widest + 8, kWritten, kWidest);
}

// title: the box's headline (may be empty), text: the explanation below it; both as shown.
QMessageBox* makeBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  auto* box = new QMessageBox(parent);
  box->setIcon(icon);
  box->setWindowTitle(title.isEmpty() ? QString::fromUtf8(kApplicationName) : title);
  // Texts may quote what came from outside (a holder's name, a path, a device string): they are
  // shown as plain text, never as markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(title);
  box->setInformativeText(text);
  if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    informative->setTextFormat(Qt::PlainText);
  }
  box->setAccessibleName(box->windowTitle());
  // The headline stands out, as an alert's message text does; the explanation has room to
  // keep its sentences on one line each.
  box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { font-weight: bold; }"
                                    "QLabel#qt_msgbox_informativelabel { min-width: %1px; }")
                         .arg(explanationWidth(box, text)));
  box->setAccessibleDescription(text);
  return box;
}

QPushButton* addOkButton(QMessageBox* box) {
  QPushButton* ok = box->addButton(translated(QT_TRANSLATE_NOOP("Alerts", "OK")), QMessageBox::AcceptRole);
  ok->setAccessibleName(ok->text());
  box->setDefaultButton(ok);
  box->setEscapeButton(ok);
  return ok;
}

void openWindowModal(QMessageBox* box, const std::function<void(QAbstractButton*)>& answered) {
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  // A window-modal message box turns itself into a sheet, which only macOS draws as one;
  // Wayland's compositors give a sheet no title bar. It stays a dialog of its window.
  box->setWindowFlags((box->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
  QObject::connect(box, &QMessageBox::buttonClicked, box, answered);
  box->open();
}

}  // namespace

QMessageBox* openQuitConfirmation(QWidget* parent, std::function<void()> quit) {
  // One question at a time: asking again (Exit, then the close button) brings the open one up.
  const auto asked = parent != nullptr ? parent->findChildren<QMessageBox*>(QStringLiteral("quitConfirmation"))
                                       : QList<QMessageBox*>();
  for (QMessageBox* open : asked) {
    if (!open->isVisible()) continue;
    open->raise();
    open->activateWindow();
    return open;
  }
  QMessageBox* box =
      makeBox(parent, QMessageBox::Warning, translated(kQuitConfirmationTitle), translated(kQuitConfirmationText));
  box->setObjectName(QStringLiteral("quitConfirmation"));
  QPushButton* quitButton = box->addButton(translated(QT_TRANSLATE_NOOP("Alerts", "Quit")), QMessageBox::AcceptRole);
  QPushButton* stayButton =
      box->addButton(translated(QT_TRANSLATE_NOOP("Alerts", "Don't Quit")), QMessageBox::RejectRole);
  quitButton->setAccessibleName(quitButton->text());
  stayButton->setAccessibleName(stayButton->text());
  // Return and Escape both keep the application running: quitting during a flash is the one
  // answer that must be chosen on purpose.
  box->setDefaultButton(stayButton);
  box->setEscapeButton(stayButton);
  openWindowModal(box, [quitButton, quit = std::move(quit)](QAbstractButton* clicked) {
    if (clicked == quitButton && quit) quit();
  });
  return box;
}

QMessageBox* openWarningAlert(QWidget* parent, const std::string& title, const std::string& message,
                              std::function<void()> confirmed, const QString& addedLine) {
  const QString text = addedLine.isEmpty() ? shownText(message) : shownText(message) + QLatin1Char('\n') + addedLine;
  QMessageBox* box = makeBox(parent, QMessageBox::Warning, shownText(title), text);
  box->setObjectName(QStringLiteral("warningAlert"));
  addOkButton(box);
  // OK is its only answer: closed by any means (OK, Escape, the window manager's close
  // button), the alert has been acknowledged.
  QObject::connect(box, &QDialog::finished, box, [confirmed = std::move(confirmed)](int) {
    if (confirmed) confirmed();
  });
  openWindowModal(box, [](QAbstractButton*) {});
  return box;
}

void runMessageBox(QWidget* parent, const std::string& title, const std::string& content) {
  std::unique_ptr<QMessageBox> box(makeBox(parent, QMessageBox::Information, shownText(title), shownText(content)));
  box->setObjectName(QStringLiteral("messageBox"));
  addOkButton(box.get());
  box->setWindowModality(Qt::ApplicationModal);
  box->exec();
}

}  // namespace korvane::ui
