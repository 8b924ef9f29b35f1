/*
 * Looks through SDL's window to the Xlib display beneath it. The root window's check property
 * names a window, and that window must carry the same property naming itself before a window
 * manager counts as present. A window that is null or not on X11 takes the answers true and -1, so
 * callers need no platform test.
 */
#include "engine/backend/sdl/WindowManager.h"

#include <SDL.h>

#if defined(MELKEY_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace engine {

#if defined(MELKEY_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The window named by `of`'s _NET_SUPPORTING_WM_CHECK, or None.
Window checkWindow(Display* display, Window of, Atom check) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = None;
    if (XGetWindowProperty(display, of, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data) {
        // Xlib returns format 32 items as longs, which are 8 bytes on 64-bit Linux, so reading a
        // 32-bit type here would be wrong.
        found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return found;
}

int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace
#endif

bool windowManagerPresent(SDL_Window* window) {
#if defined(MELKEY_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL checks this version before it fills info, so it must be set first.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    // True means look up without creating: if no client ever made the atom, no window can carry
    // the property.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    const Window root = DefaultRootWindow(display);
    const Window wm = checkWindow(display, root, check);
    if (wm == None) return false;
    // A window manager that has gone leaves its note on the root window;
    // its check window, gone too, would raise BadWindow.
    XSync(display, False);
    // Xlib's default handler ends the program on an error. The sync before this lets earlier
    // errors reach the usual handler, and the one after the read brings in its own errors before
    // that handler returns.
    auto* previous = XSetErrorHandler(ignoreError);
    const Window confirmed = checkWindow(display, wm, check);
    XSync(display, False);
    XSetErrorHandler(previous);
    return confirmed == wm;
#else
    (void)window;
    return true;
#endif
}

int windowConnectionFd(SDL_Window* window) {
#if defined(MELKEY_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
    return -1;
#endif
}

}  // namespace engine
