#include "ui/success_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "ui/picture_resources.h"

namespace korvane::ui {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 280;
constexpr int kPictureWidth = 106;

// Sizes are in device-independent pixels, the unit the dialog's frames are given in.
QFont fontOfSize(int pixels, bool bold) {
  QFont font;
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace

SuccessDialog::SuccessDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("customerFinishedDialog"));
  setWindowTitle(QString::fromUtf8(kSuccessTitle));
  setAccessibleName(QString::fromUtf8(kSuccessTitle));
  setFixedSize(kWidth, kHeight);
  setModal(true);
  addCustomDialogContents();
}

void SuccessDialog::addCustomDialogContents() {
  initUiResources();
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("successPicture"));
  picture->setGeometry((kWidth - kPictureWidth) / 2, 20, kPictureWidth, 100);
  picture->setPixmap(QPixmap(QStringLiteral(":/images/rk7_OK.png")));
  picture->setScaledContents(true);
  picture->setAccessibleName(QStringLiteral("Success"));

  QLabel* title = createLabel(QString::fromUtf8(kSuccessTitle), QRect(10, 140, 300, 20), fontOfSize(16, true));
  title->setObjectName(QStringLiteral("successTitle"));
  QLabel* text = createLabel(QString::fromUtf8(kSuccessText), QRect(10, 175, 300, 60), fontOfSize(13, false));
  text->setObjectName(QStringLiteral("successText"));

  confirmButton_ = new QPushButton(QStringLiteral("Confirm"), this);
  confirmButton_->setObjectName(QStringLiteral("btnConfirm"));
  confirmButton_->setGeometry(10, 230, 300, 40);
  confirmButton_->setAccessibleName(QStringLiteral("Confirm"));
  confirmButton_->setDefault(true);
  confirmButton_->setAutoDefault(true);
  confirmButton_->setFocus();
  connect(confirmButton_, &QPushButton::clicked, this, &SuccessDialog::confirmClicked);
}

QLabel* SuccessDialog::createLabel(const QString& text, const QRect& frame, const QFont& font) {
  auto* label = new QLabel(text, this);
  label->setGeometry(frame);
  label->setFont(font);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setAccessibleName(text);
  return label;
}

void SuccessDialog::finish() {
  finishing_ = true;
  done(QDialog::Accepted);
  close();
  finishing_ = false;
}

void SuccessDialog::closeEvent(QCloseEvent* event) {
  if (finishing_) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

}  // namespace korvane::ui
