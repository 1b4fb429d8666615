/*
 * Translates the update run's English texts for display. shownText tries the known dialog texts
 * first, then the "Current version" pattern, and otherwise returns the text unchanged. Numbers in
 * the status and stopping lines use the locale named by the translation's NUMBER_LOCALE entry, and
 * that entry's presence also tells whether any translation is loaded.
 */
#include "ui/shown_texts.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "update/update_texts.h"

namespace korvane::ui {
namespace {

constexpr const char* kUpdateContext = "UpdateTexts";

// The run's dialog texts (update/update_texts.h), marked here for the translators.
constexpr std::array kDialogTexts{
    QT_TRANSLATE_NOOP("UpdateTexts", "No BIN file selected."),
    QT_TRANSLATE_NOOP("UpdateTexts", "Please choose a BIN file before clicking Next."),
    QT_TRANSLATE_NOOP("UpdateTexts", "Failed to load BIN file."),
    QT_TRANSLATE_NOOP("UpdateTexts",
                      "Cannot load the selected BIN file. Please choose a different file and try again."),
    QT_TRANSLATE_NOOP("UpdateTexts", "No dock detected."),
    QT_TRANSLATE_NOOP("UpdateTexts", "No dock is connected.\nCheck your connection and try again."),
    QT_TRANSLATE_NOOP("UpdateTexts", "Failed to read device version."),
    QT_TRANSLATE_NOOP("UpdateTexts", "Firmware update failed"),
    QT_TRANSLATE_NOOP("UpdateTexts", "Failed to flash VAD firmware. Please try again."),
    QT_TRANSLATE_NOOP("UpdateTexts", "The dock cannot be opened."),
    QT_TRANSLATE_NOOP("UpdateTexts", "The dock is busy."),
};

// "Current version: " + version + "." carries the controller's version inside it.
std::optional<QString> currentVersionText(std::string_view english) {
  const std::string_view prefix = update_texts::kCurrentVersionPrefix;
  // Example: "Current version: 1.2.3." yields version "1.2.3". A text with another start or
  // without the final point does not match and falls through.
  if (!english.starts_with(prefix) || !english.ends_with('.')) return std::nullopt;
  // The length leaves out both the prefix and the final point.
  const std::string_view version = english.substr(prefix.size(), english.size() - prefix.size() - 1);
  return QCoreApplication::translate("UpdateTexts", "Current version: %1.")
      .arg(QString::fromUtf8(version.data(), static_cast<qsizetype>(version.size())));
}

// The status line's number follows the translation's own number format; untranslated, it
// keeps the point, whatever the locale.
QString numberLocaleName() {
  return QCoreApplication::translate("ProgressWindow", "NUMBER_LOCALE",
                                     "The locale whose decimal separator the status line uses, e.g. de_DE");
}

QLocale numberLocale() {
  const QString name = numberLocaleName();
  // When no translation replaces the key, the C locale keeps a point as the decimal separator.
  return name == QLatin1String("NUMBER_LOCALE") ? QLocale::c() : QLocale(name);
}

}  // namespace

bool windowTranslated() { return numberLocaleName() != QLatin1String("NUMBER_LOCALE"); }

QString shownText(const std::string& english) {
  // The match compares content, since a std::string is compared with each const char*.
  const auto known =
      std::find_if(kDialogTexts.begin(), kDialogTexts.end(), [&](const char* text) { return english == text; });
  // The matched entry is passed so the lookup uses exactly the source text marked for translators.
  if (known != kDialogTexts.end()) return QCoreApplication::translate(kUpdateContext, *known);
  if (auto version = currentVersionText(english)) return *version;
  // Any other text, such as one built at run time, is shown as it came.
  return QString::fromStdString(english);
}

QString statusLineText(const std::string& version, double progress) {
  // From 99.0 on (e.g. 99.04) the fixed text replaces the percentage, so no figure of 99.0% or
  // more is ever shown.
  if (progress >= 99.0) return QCoreApplication::translate("ProgressWindow", "Finalizing update...");
  // Example: 45.67 becomes "45.7" with the C locale and "45,7" with de_DE.
  QLocale numbers = numberLocale();
  numbers.setNumberOptions(QLocale::OmitGroupSeparator);
  // One pass for both arguments: a "%1" inside the version stays as it is.
  return QCoreApplication::translate("ProgressWindow", "Updating firmware from version: %1 (%2%)")
      .arg(QString::fromStdString(version), numbers.toString(progress, 'f', 1));
}

QString stoppingText(int boundSeconds) {
  // The seconds go through the same locale as the status line's number.
  return QCoreApplication::translate("ProgressWindow", "Stopping after the current step (at most %1 s)\u2026")
      .arg(numberLocale().toString(boundSeconds));
}

}  // namespace korvane::ui
