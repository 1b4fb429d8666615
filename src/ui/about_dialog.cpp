/*
 * Builds the About box as a column: the name in a larger bold face, one version line under two
 * captions, the wrapped credits and a Close button. Each text sits in a plain-text,
 * mouse-selectable label made by addLabel, and the getters read those labels back, so they return
 * exactly what is shown.
 */
#include "ui/about_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane::ui {

AboutDialog::AboutDialog(const BundleInfo& bundle, const std::string& date, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("aboutDialog"));
  setWindowTitle(QCoreApplication::translate("AboutDialog", "About %1").arg(QString::fromUtf8(kApplicationName)));
  setAccessibleName(windowTitle());
  // Once closed, the dialog deletes itself, so each opening builds a new one.
  setAttribute(Qt::WA_DeleteOnClose);
  const std::string versionLine = aboutVersionLine(bundle, date);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(12);
  name_ = addLabel(QStringLiteral("aboutName"), QCoreApplication::translate("AboutDialog", "Application name"),
                   kApplicationName);
  QFont nameFont = name_->font();
  nameFont.setBold(true);
  // Scaling the current point size keeps the headline relative to the platform's font, e.g. 10 pt
  // becomes 13 pt.
  nameFont.setPointSizeF(nameFont.pointSizeF() * 1.3);
  name_->setFont(nameFont);
  layout->addWidget(name_);

  auto* versions = new QFormLayout;
  // Both version labels carry the same line; only their object names and captions differ.
  applicationVersion_ = addLabel(QStringLiteral("aboutApplicationVersion"),
                                 QCoreApplication::translate("AboutDialog", "Application version"), versionLine);
  version_ =
      addLabel(QStringLiteral("aboutVersion"), QCoreApplication::translate("AboutDialog", "Version"), versionLine);
  versions->addRow(QCoreApplication::translate("AboutDialog", "Application version:"), applicationVersion_);
  versions->addRow(QCoreApplication::translate("AboutDialog", "Version:"), version_);
  layout->addLayout(versions);

  // The credits are built through translation rather than from aboutCredits, so a translated
  // window shows translated credits.
  credits_ = addLabel(QStringLiteral("aboutCredits"), QCoreApplication::translate("AboutDialog", "Credits"),
                      translatedCredits(date));
  credits_->setWordWrap(true);
  layout->addWidget(credits_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The button's text comes from Qt's own translation; its name follows it.
  QPushButton* close = buttons->button(QDialogButtonBox::Close);
  // Removing '&' drops the mnemonic marker, so "&Close" is read aloud as "Close".
  close->setAccessibleName(close->text().remove(QLatin1Char('&')));
  // Close has the reject role, so clicking it closes the dialog just as Escape does.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

std::string AboutDialog::translatedCredits(const std::string& date) {
  // In English exactly aboutCredits(date); the rights notice is a piece of its own.
  return QCoreApplication::translate(
             "AboutDialog",
             "Korvane Dock VAD Firmware Updater\n\nThis utility updates the VAD firmware of Korvane docks.\n\n"
             "Written by the Korvane firmware tools team.\nVersion date: %1\n\n%2")
      .arg(QString::fromStdString(date),
           QCoreApplication::translate("AboutDialog", "Copyright © 2025 Korvane. All rights reserved."))
      .toStdString();
}

QLabel* AboutDialog::addLabel(const QString& objectName, const QString& description, const std::string& text) {
  auto* label = new QLabel(QString::fromStdString(text), this);
  label->setObjectName(objectName);
  // Screen readers read a label's name: the name is the text itself, the description says what it is.
  label->setAccessibleName(label->text());
  label->setAccessibleDescription(description);
  // Plain text keeps characters that look like markup from being rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QString AboutDialog::applicationName() const { return name_->text(); }
QString AboutDialog::applicationVersion() const { return applicationVersion_->text(); }
QString AboutDialog::version() const { return version_->text(); }
QString AboutDialog::credits() const { return credits_->text(); }

}  // namespace korvane::ui
