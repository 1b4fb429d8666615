#include "ui/picture_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initUiQrc() { Q_INIT_RESOURCE(ui); }

namespace korvane::ui {

void initUiResources() {
  static const bool done = (initUiQrc(), true);
  (void)done;
}

}  // namespace korvane::ui
