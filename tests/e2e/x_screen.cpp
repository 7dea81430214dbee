/*
 * Pixels and geometry are read back from the X server, so tests judge what it holds and not what
 * GTK believes it drew. A widget's box comes out in the same pixel coordinates as a screenshot of
 * its surface, so one can be used to look into the other. Window and screen rectangles share the
 * root window's origin and can be compared directly.
 */
#include "x_screen.h"

#include <gtest/gtest.h>

// Xlib's macros clash with glibmm and gtest: after every other header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

namespace tradewick::e2e {

Screenshot screenshot(GdkSurface* surface) {
    Screenshot shot;
    // The failure is recorded without stopping the test; the empty picture is 0 by 0, so
    // contains() is false for every point.
    if (!surface) {
        ADD_FAILURE() << "no surface to read";
        return shot;
    }
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const Window xid = gdk_x11_surface_get_xid(surface);
    XWindowAttributes attributes;
    // The size comes from the server because XGetImage fails when the rectangle reaches outside
    // the window.
    XGetWindowAttributes(display, xid, &attributes);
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
            // Rows lie one after another: in a picture 100 wide, (3, 2) is index 203. The mask
            // drops what is above the low 24 bits, so 0xFF336699 is kept as 0x336699.
            shot.pixels[static_cast<std::size_t>(y) * shot.width + x] =
                static_cast<unsigned>(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return shot;
}

graphene_rect_t box_in_surface(Gtk::Widget& widget) {
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    graphene_rect_t r = GRAPHENE_RECT_INIT(0, 0, 0, 0);
    // EXPECT, since the fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(native), &r));
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    const int scale = gtk_widget_get_scale_factor(widget.gobj());
    // The offset is in logical pixels, so it is added before scaling: x 10 with offset 14 at scale
    // 2 gives 48.
    return GRAPHENE_RECT_INIT(static_cast<float>((r.origin.x + dx) * scale),
                              static_cast<float>((r.origin.y + dy) * scale), r.size.width * scale,
                              r.size.height * scale);
}

ScreenRect on_screen(GdkSurface* surface) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const Window xid = gdk_x11_surface_get_xid(surface);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, xid, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    // The window's own corner is translated to the root, because attributes.x and y are relative
    // to its parent, which may be a window manager's frame.
    XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

ScreenRect screen_of(GdkSurface* surface) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const int screen = DefaultScreen(display);
    return {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

}  // namespace tradewick::e2e
