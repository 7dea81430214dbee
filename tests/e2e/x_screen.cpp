/*
 * Reads back from the X server what a window shows, where it lies and how large its screen is, all
 * in device pixels. Functions given a window first look up its X display and id; failing that,
 * they record a non-fatal test failure and return a default result, so the caller runs on.
 */
#include "x_screen.h"

#include <gtest/gtest.h>

#include "harness.h"

// Xlib's macros clash with glibmm and gtest: after every other header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace tradewick::e2e {

namespace {

// The X display and window of `window`; false when it has none (not realized, not on X).
bool x_of(Gtk::Window& window, Display*& display, Window& xid) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.gobj()));
    // The gdk_x11 calls below are valid only for windows of GDK's X11 backend.
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) {
        return false;
    }
    display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk_window));
    xid = gdk_x11_window_get_xid(gdk_window);
    return true;
}

}  // namespace

Screenshot screenshot(Gtk::Window& window) {
    Screenshot shot;
    Display* display = nullptr;
    Window xid = 0;
    if (!x_of(window, display, xid)) {
        ADD_FAILURE() << "no X window to read";
        return shot;
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(display, xid, &attributes);
    // The window must be viewable and lie within the screen, or the server answers with a BadMatch
    // error.
    XImage* image =
        XGetImage(display, xid, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) {
        ADD_FAILURE() << "the X server gave no picture of the window";
        return shot;
    }
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            // Rows follow one another: in a window 100 wide, (5, 2) is at index 205. The mask
            // drops bits above the low 24, such as alpha.
            shot.pixels[static_cast<std::size_t>(y) * shot.width + x] =
                static_cast<unsigned>(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return shot;
}

Gdk::Rectangle box_in_window(Gtk::Widget& widget) {
    Gtk::Widget* top = widget.get_toplevel();
    const Gdk::Rectangle r = bounds_in(widget, *top);
    // At scale 2, a box at (10, 20) sized 30 by 40 becomes (20, 40), 60 by 80.
    const int scale = top->get_scale_factor();
    return {r.get_x() * scale, r.get_y() * scale, r.get_width() * scale, r.get_height() * scale};
}

ScreenRect on_screen(Gtk::Window& window) {
    Display* display = nullptr;
    Window xid = 0;
    if (!x_of(window, display, xid)) {
        ADD_FAILURE() << "no X window to place";
        return {};
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(display, xid, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    // The attributes' own x and y are relative to the parent, which may be a window manager's
    // frame, so the origin is translated to the root window.
    XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

ScreenRect screen_of(Gtk::Window& window) {
    Display* display = nullptr;
    Window xid = 0;
    if (!x_of(window, display, xid)) {
        ADD_FAILURE() << "no X window to place";
        return {};
    }
    const int screen = DefaultScreen(display);
    return {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

}  // namespace tradewick::e2e
