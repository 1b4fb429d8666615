// The boxes the windows show: the quit confirmation, the warning alert that answers a run,
// and the informational message box. Window-modal boxes are opened and return at once; they
// delete themselves when answered.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <string>

class QMessageBox;
class QWidget;

namespace korvane::ui {

// English, as marked for translation; the boxes show them translated.
inline constexpr const char* kQuitConfirmationTitle = QT_TRANSLATE_NOOP("Alerts", "Quit confirmation");
inline constexpr const char* kQuitConfirmationText =
    QT_TRANSLATE_NOOP("Alerts", "Firmware update did not finish.\nDo you really want to quit?");

// "Quit confirmation" with "Quit" and "Don't Quit", window-modal on `parent`; `quit` runs
// when the user answers "Quit", any other answer does nothing.
QMessageBox* openQuitConfirmation(QWidget* parent, std::function<void()> quit);

// A warning box with one "OK", window-modal on `parent`; `confirmed` runs once the box is
// closed, by OK or by any other means (Escape, the window manager's close button).
// The title and message are the update run's English texts, shown translated; `addedLine`
// (already in the window's language) follows the message on a line of its own.
QMessageBox* openWarningAlert(QWidget* parent, const std::string& title, const std::string& message,
                              std::function<void()> confirmed, const QString& addedLine = {});

// An informational box with one "OK", application-modal; returns when it is dismissed.
void runMessageBox(QWidget* parent, const std::string& title, const std::string& content);

}  // namespace korvane::ui
