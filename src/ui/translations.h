// Loads the window's translations: the application's own and Qt's (for the texts of Qt's own
// dialogs, such as the file chooser), in the user's language as the system locale names it
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). English is the language of the sources and needs none.
// Logs are not translated: they stay English for bug reports.
#pragma once

#include <QString>

class QCoreApplication;

namespace korvane::ui {

// Installs the translators on `app` (which owns them); returns the name of the language
// loaded ("de", "fr"), or an empty text when the window stays English.
QString installTranslations(QCoreApplication& app);

}  // namespace korvane::ui
