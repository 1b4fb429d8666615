// The boxes the windows show: the quit confirmation, the warning alert that answers a run,
// and the informational message box. Window-modal boxes are opened and return at once; they
// delete themselves when answered.
#pragma once

#include <functional>
#include <string>

class QMessageBox;
class QWidget;

namespace korvane::ui {

inline constexpr const char* kQuitConfirmationTitle = "Quit confirmation";
inline constexpr const char* kQuitConfirmationText = "Firmware update did not finish.\nDo you really want to quit?";

// "Quit confirmation" with "Quit" and "Don't Quit", window-modal on `parent`; `quit` runs
// when the user answers "Quit", any other answer does nothing.
QMessageBox* openQuitConfirmation(QWidget* parent, std::function<void()> quit);

// A warning box with one "OK", window-modal on `parent`; `confirmed` runs once the box is
// closed, by OK or by any other means (Escape, the window manager's close button).
QMessageBox* openWarningAlert(QWidget* parent, const std::string& title, const std::string& message,
                              std::function<void()> confirmed);

// An informational box with one "OK", application-modal; returns when it is dismissed.
void runMessageBox(QWidget* parent, const std::string& title, const std::string& content);

}  // namespace korvane::ui
