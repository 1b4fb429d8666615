// The dialog that reports a finished update: 320 x 280 at the usual desktop font, no close
// button, the "rk7_OK" picture, a bold headline, the power-cycle instruction and one Confirm
// button. It grows with a larger default font and with a text that needs more room. Only
// Confirm ends it; Escape and the window manager's close request are ignored.
#pragma once

#include <QDialog>

#include <functional>
#include <string_view>

#include "update/update_texts.h"

class QFont;
class QLabel;
class QPushButton;

namespace korvane::ui {

// English, as marked for translation; the dialog shows them translated.
inline constexpr const char* kSuccessTitle = QT_TRANSLATE_NOOP("SuccessDialog", "Firmware update successful!");
inline constexpr const char* kSuccessText =
    QT_TRANSLATE_NOOP("SuccessDialog", "New firmware installed.\nPlease power cycle your dock to apply the update.");
// The run's own success texts, spelled out above for the translators.
static_assert(std::string_view(kSuccessTitle) == update_texts::kSuccessTitle);
static_assert(std::string_view(kSuccessText) == update_texts::kSuccessMessage);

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
  // The picture, the two labels and Confirm, in that order.
  void addCustomDialogContents();
  QLabel* createLabel(const QString& text, const QFont& font);
  void layOut(double growth);

  QLabel* picture_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* text_ = nullptr;
  QPushButton* confirmButton_ = nullptr;
  bool finishing_ = false;
};

}  // namespace korvane::ui
