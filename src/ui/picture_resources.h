// Makes the pictures compiled into this library available under ":/images/". A resource file
// in a static library is dropped by the linker unless something refers to it, so every user
// of a picture calls this first.
#pragma once

namespace korvane::ui {

void initUiResources();

}  // namespace korvane::ui
