// The window tests run the real widgets on Qt's offscreen platform, inside one QApplication.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

namespace {

QtMessageHandler standardHandler = nullptr;

// The offscreen platform reports every window operation it cannot do; the tests do not care.
void quietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QStringLiteral("This plugin does not support"))) return;
  if (standardHandler != nullptr) {
    standardHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(message));
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  standardHandler = qInstallMessageHandler(quietOffscreenNotes);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
