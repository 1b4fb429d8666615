// The BIN file given on the window application's command line ("korvane-vad-updater FILE",
// as the desktop entry passes it with %f), so that the window starts with it chosen.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace korvane::ui {

// The first argument after the program's name that is not an option ("-..."; everything
// after "--" counts as a file), as an absolute path; a "file:" URL gives its local path.
// Nothing when no file is named. Whether the file exists is for Next to find out.
std::optional<QString> binFileFromArguments(const QStringList& arguments);

}  // namespace korvane::ui
