// The host on the desktop: C++ stand-ins for the Android host activity's
// static methods, registered in a native method table under
// hostActivityClass. No adverts; the store page and the mail composer open
// through the system's URL handler (SDL_OpenURL: xdg-open on Linux), one
// helper at a time (engine/host/UrlLauncher.h).
#pragma once

#include <functional>
#include <optional>
#include <string>

// The game's web page, opened in place of the store page.
inline constexpr char kGameWebPage[] = "https://melkey.example/";

// Opens a URL (https: or mailto:); false with the reason. Runs on the host's
// own worker thread, one call at a time.
using DesktopOpener = std::function<bool(const std::string& url, std::string* error)>;
// Seconds on a steady clock: how long a helper has been starting.
using DesktopClock = std::function<double()>;

// Registers the five host methods and makes them the current service.
// URLs open with the system's handler.
void installDesktopHost();
// The same with another way to open URLs and another clock (tests).
void installDesktopHost(DesktopOpener opener, DesktopClock clock = {});

// Waits until the opener called last, if any, has returned.
void waitForDesktopHelper();

// The mailto: URL of a feedback mail, every text percent-encoded; nothing
// (and the reason) when a text is not UTF-8 or the recipient is not one
// plain address.
std::optional<std::string> feedbackMailUrl(const std::string& recipient, const std::string& subject,
                                           const std::string& body, std::string* why);

// Switches the host off: adverts do nothing, the menu's store and e-mail
// buttons log "get java method error.".
void uninstallHost();
