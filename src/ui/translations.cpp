#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace korvane::ui {
namespace {

// The compiled translations are built into the program under this folder.
constexpr const char* kOwnFolder = ":/i18n";

bool install(QCoreApplication& app, const QLocale& language, const QString& name, const QString& folder) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(language, name, QStringLiteral("_"), folder)) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace

QString installTranslations(QCoreApplication& app) {
  // The user's languages in order of preference: the first that is English or that has a
  // translation wins, so "LANGUAGE=en:de" stays English.
  for (const QString& preferred : QLocale::system().uiLanguages()) {
    const QLocale language(preferred);
    if (language.language() == QLocale::English || language.language() == QLocale::C) return {};
    if (!install(app, language, QStringLiteral("korvane"), QString::fromUtf8(kOwnFolder))) continue;
    // Qt's own texts (the file chooser's buttons, for example); a missing Qt catalogue leaves
    // them English and is no reason to give up the application's own translation.
    install(app, language, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return QLocale::languageToCode(language.language());
  }
  return {};
}

}  // namespace korvane::ui
