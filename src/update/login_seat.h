// Whether this program runs in a login session at one of the machine's seats (and not a
// remote one): the sessions that the udev rule's uaccess tag lets open the dock.
#pragma once

namespace korvane {

bool sessionAtLocalSeat();

}  // namespace korvane
