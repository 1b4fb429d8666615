/*
 * Turns the window application's command line into the BIN file to preselect: arguments are
 * scanned once, options are skipped, and the first plain argument is made absolute.
 */
#include "ui/command_line_file.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace korvane::ui {
namespace {

QString absolutePath(const QString& argument) {
  const QUrl url(argument);
  const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
  return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

}  // namespace

std::optional<QString> binFileFromArguments(const QStringList& arguments) {
  bool optionsEnded = false;
  // Index 0 is the program's name. For example, "prog -v -- -x.bin" skips "-v", switches at "--",
  // and returns the absolute path of "-x.bin".
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    if (!optionsEnded && argument == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    if (argument.isEmpty() || (!optionsEnded && argument.startsWith(QLatin1Char('-')))) continue;
    return absolutePath(argument);
  }
  return std::nullopt;
}

}  // namespace korvane::ui
