// The About box: the application's name, its version line shown as the application version
// and as the version, and the credits. Built afresh each time it is opened.
#pragma once

#include <QDialog>

#include <string>

#include "ui/about_info.h"

class QLabel;

namespace korvane::ui {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  AboutDialog(const BundleInfo& bundle, const std::string& date, QWidget* parent = nullptr);

  QString applicationName() const;
  QString applicationVersion() const;
  QString version() const;
  QString credits() const;

 private:
  static std::string translatedCredits(const std::string& date);
  QLabel* addLabel(const QString& objectName, const QString& description, const std::string& text);

  QLabel* name_ = nullptr;
  QLabel* applicationVersion_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* credits_ = nullptr;
};

}  // namespace korvane::ui
