// Saves a picture of one X window (by its ID, as xdotool prints it) as PNG: the smoke test's
// camera, so that it needs nothing beyond Qt and xdotool.
//   window_grab WINDOW-ID OUT.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WINDOW-ID OUT.png\n", argv[0]);
    return 2;
  }
  const auto id = static_cast<WId>(std::stoull(argv[1], nullptr, 0));
  const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(id);
  if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "could not grab window %s\n", argv[1]);
    return 1;
  }
  return 0;
}
