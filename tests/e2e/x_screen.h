// The pixels the X server holds for a window, for tests that check what is on screen.
#pragma once

#include <gdk/gdk.h>
#include <gtkmm/widget.h>

#include <vector>

namespace tradewick::e2e {

/// A surface's pixels as the X server holds them: device pixels, 0xRRGGBB.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned> pixels;
    unsigned at(int x, int y) const { return pixels.at(static_cast<std::size_t>(y) * width + x); }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

/// Reads `surface` back from the X server; an empty picture (and a test failure) when it
/// cannot.
Screenshot screenshot(GdkSurface* surface);

/// Where `widget` lies in the pixels of its surface: its box, moved by the surface's own
/// margin, times the scale.
graphene_rect_t box_in_surface(Gtk::Widget& widget);

/// A rectangle on the screen, in device pixels from the screen's top left corner.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

/// Where `surface` lies on the screen.
ScreenRect on_screen(GdkSurface* surface);

/// The whole screen `surface` is on.
ScreenRect screen_of(GdkSurface* surface);

}  // namespace tradewick::e2e
