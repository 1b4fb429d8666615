// The dialog that reports a finished update: 320 x 280, no close button, the "rk7_OK"
// picture, a bold headline, the power-cycle instruction and one Confirm button. Only
// Confirm ends it; Escape and the window manager's close request are ignored.
#pragma once

#include <QDialog>

#include <functional>

#include "update/update_texts.h"

class QFont;
class QLabel;
class QPushButton;

namespace korvane::ui {

inline constexpr const char* kSuccessTitle = update_texts::kSuccessTitle;
inline constexpr const char* kSuccessText = update_texts::kSuccessMessage;

class SuccessDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SuccessDialog(QWidget* parent = nullptr);

  QPushButton* confirmButton() const { return confirmButton_; }
  // Ends the modal loop and closes the window (what Confirm leads to).
  void finish();

 signals:
  void confirmClicked();

 protected:
  void reject() override {}
  void closeEvent(QCloseEvent* event) override;

 private:
  // The picture, the two labels and Confirm, in that order, at fixed places.
  void addCustomDialogContents();
  QLabel* createLabel(const QString& text, const QRect& frame, const QFont& font);

  QPushButton* confirmButton_ = nullptr;
  bool finishing_ = false;
};

}  // namespace korvane::ui
