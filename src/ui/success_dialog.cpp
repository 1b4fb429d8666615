#include "ui/success_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>

#include "ui/picture_resources.h"
#include "ui/shown_texts.h"

namespace korvane::ui {
namespace {

// The frames below are those at the usual desktop font (10 pt and smaller), in
// device-independent pixels: a scale factor (QT_SCALE_FACTOR, the desktop's scaling) enlarges
// them as a whole. A larger default font enlarges the fonts and frames by the same ratio.
constexpr double kReferenceFontPoints = 10.0;
constexpr int kWidth = 320;
constexpr int kMargin = 10;
constexpr int kPictureTop = 20;
constexpr int kPictureWidth = 106;
constexpr int kPictureHeight = 100;
constexpr int kTitleGap = 20;  // picture to headline
constexpr int kTitleHeight = 20;
constexpr int kTextGap = 15;     // headline to instruction
constexpr int kTextHeight = 60;  // the button starts 5 above its end
constexpr int kButtonOverlap = 5;
constexpr int kButtonHeight = 40;
constexpr int kTitlePixels = 16;
constexpr int kTextPixels = 13;

// How much larger than the reference the user's default font is; never less than 1.
double fontGrowth() {
  const QFont font = QApplication::font();
  double points = font.pointSizeF();
  if (points <= 0) points = QFontInfo(font).pixelSize() * 72.0 / 96.0;  // a font sized in pixels
  return std::max(1.0, points / kReferenceFontPoints);
}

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
  setWindowTitle(QCoreApplication::translate("SuccessDialog", kSuccessTitle));
  setAccessibleName(windowTitle());
  setModal(true);
  addCustomDialogContents();
}

void SuccessDialog::addCustomDialogContents() {
  initUiResources();
  const double growth = fontGrowth();
  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("successPicture"));
  picture_->setPixmap(QPixmap(QStringLiteral(":/images/rk7_OK.png")));
  picture_->setScaledContents(true);
  picture_->setAccessibleName(QCoreApplication::translate("SuccessDialog", "Success"));

  title_ = createLabel(QCoreApplication::translate("SuccessDialog", kSuccessTitle),
                       fontOfSize(qRound(kTitlePixels * growth), true));
  title_->setObjectName(QStringLiteral("successTitle"));
  text_ = createLabel(QCoreApplication::translate("SuccessDialog", kSuccessText),
                      fontOfSize(qRound(kTextPixels * growth), false));
  text_->setObjectName(QStringLiteral("successText"));

  confirmButton_ = new QPushButton(QCoreApplication::translate("SuccessDialog", "Confirm"), this);
  confirmButton_->setObjectName(QStringLiteral("btnConfirm"));
  confirmButton_->setAccessibleName(confirmButton_->text());
  confirmButton_->setDefault(true);
  confirmButton_->setAutoDefault(true);
  confirmButton_->setFocus();
  connect(confirmButton_, &QPushButton::clicked, this, &SuccessDialog::confirmClicked);
  layOut(growth);
}

// Top to bottom: picture, headline, instruction, Confirm. A text that needs more room than
// its frame (a long translation, a large font) makes its frame taller and moves what follows
// down, so nothing is cut off.
void SuccessDialog::layOut(double growth) {
  const auto scaled = [growth](int value) { return qRound(value * growth); };
  // As written for English; a translated headline that needs more room keeps to one line.
  const int titleNeeds = windowTranslated() ? title_->fontMetrics().horizontalAdvance(title_->text()) + 8 : 0;
  const int width = std::max(scaled(kWidth), titleNeeds + 2 * scaled(kMargin));
  const int inner = width - 2 * scaled(kMargin);
  const int left = scaled(kMargin);
  picture_->setGeometry((width - scaled(kPictureWidth)) / 2, scaled(kPictureTop), scaled(kPictureWidth),
                        scaled(kPictureHeight));
  const int titleTop = picture_->geometry().bottom() + 1 + scaled(kTitleGap);
  const int titleHeight = std::max(scaled(kTitleHeight), title_->heightForWidth(inner));
  title_->setGeometry(left, titleTop, inner, titleHeight);
  const int textTop = titleTop + titleHeight + scaled(kTextGap);
  const int textNeeds = text_->heightForWidth(inner);
  text_->setGeometry(left, textTop, inner, std::max(scaled(kTextHeight), textNeeds));
  const int buttonTop = textTop + std::max(scaled(kTextHeight - kButtonOverlap), textNeeds + scaled(kButtonOverlap));
  const int buttonHeight = std::max(scaled(kButtonHeight), confirmButton_->sizeHint().height());
  confirmButton_->setGeometry(left, buttonTop, inner, buttonHeight);
  setFixedSize(width, buttonTop + buttonHeight + scaled(kMargin));
}

QLabel* SuccessDialog::createLabel(const QString& text, const QFont& font) {
  auto* label = new QLabel(this);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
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
