/*
 * Makes two separate queries of the X server that share no state. The screen grab opens a
 * connection of its own for the call and closes it again, while the window query borrows the one
 * SDL holds for that window. Failure shows as an empty optional or a default rectangle.
 */
#include "tests/desktop/XScreen.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace desktoptest {

// What the X server shows: the whole screen as RGBA (read from the server,
// not from SDL's renderer, which would show what SDL thinks it drew).
std::optional<Picture> grabScreen() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    std::optional<Picture> picture;
    if (image) {
        picture.emplace();
        picture->width = attributes.width;
        picture->height = attributes.height;
        picture->rgba.reserve(static_cast<std::size_t>(attributes.width) * attributes.height * 4);
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                // Masking then shifting suits pixels with red in bits 16 to 23, green in 8 to 15
                // and blue lowest: 0x336699 gives 0x33, 0x66, 0x99.
                picture->rgba.push_back(static_cast<std::uint8_t>((p & image->red_mask) >> 16));
                picture->rgba.push_back(static_cast<std::uint8_t>((p & image->green_mask) >> 8));
                picture->rgba.push_back(static_cast<std::uint8_t>(p & image->blue_mask));
                picture->rgba.push_back(255);
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return picture;
}

// The window's size as the X server has it.
engine::PixelRect realPlace(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version to know which struct layout the caller has, so it must be set before
    // the query.
    SDL_VERSION(&info.version);
    engine::PixelRect place;
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return place;
    XWindowAttributes attributes{};
    XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes);
    Window child = 0;
    // The window's own x and y are relative to its parent, which may be a window manager's frame,
    // so its corner (0, 0) is translated to root coordinates instead.
    XTranslateCoordinates(info.info.x11.display, info.info.x11.window, DefaultRootWindow(info.info.x11.display), 0, 0,
                          &place.x, &place.y, &child);
    place.width = attributes.width;
    place.height = attributes.height;
    return place;
}
}  // namespace desktoptest
