// The host on the desktop: C++ stand-ins for the Android host activity's
// static methods, registered in a native method table under
// hostActivityClass. No adverts; the store page and the mail composer open
// through xdg-open and xdg-email.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The game's web page, opened in place of the store page.
inline constexpr char kGameWebPage[] = "https://melkey.example/";

// Starts a program with these arguments without waiting; false if it could
// not start.
using DesktopLauncher = std::function<bool(const std::vector<std::string>& argv)>;

// Registers the five host methods and makes them the current service.
void installDesktopHost();
// The same with another way to start programs (tests).
void installDesktopHost(DesktopLauncher launcher);

// Switches the host off: adverts do nothing, the menu's store and e-mail
// buttons log "get java method error.".
void uninstallHost();
