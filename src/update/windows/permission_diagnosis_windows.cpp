// Windows reaches the controller only through the WinUSB driver, which the dock does not bring:
// the advice is to bind it once (docs/windows.md).
#include <windows.h>

#include <lmcons.h>

#include "log/path_text.h"
#include "update/permission_diagnosis.h"

namespace korvane {

AccessFacts currentAccessFacts() {
  AccessFacts facts;
  wchar_t name[UNLEN + 1] = {};
  DWORD length = UNLEN + 1;
  facts.user = GetUserNameW(name, &length) != 0 ? utf8Path(std::filesystem::path(name)) : std::string("this user");
  return facts;
}

std::string accessAdvice(const AccessFacts&) {
  return "\nWindows opens the controller only through the WinUSB driver. Bind WinUSB to the device with ID "
         "0451:ACE1 once, as an administrator, with a driver installer such as Zadig (see docs/windows.md), "
         "then unplug and re-plug the dock. If WinUSB is bound already, another program has the dock open: "
         "close it and try again.";
}

}  // namespace korvane
