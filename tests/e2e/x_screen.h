// The pixels the X server holds for a window, for tests that check what is on screen.
#pragma once

#include <gdkmm/rectangle.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <vector>

namespace tradewick::e2e {

/// A window's pixels as the X server holds them: device pixels, 0xRRGGBB.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned> pixels;
    unsigned at(int x, int y) const { return pixels.at(static_cast<std::size_t>(y) * width + x); }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

/// Reads `window` back from the X server; an empty picture (and a test failure) when it cannot.
Screenshot screenshot(Gtk::Window& window);

/// Where `widget` lies in the pixels of its toplevel's X window: its box times the scale.
Gdk::Rectangle box_in_window(Gtk::Widget& widget);

/// A rectangle on the screen, in device pixels from the screen's top left corner.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

/// Where the X server shows `window`'s own area (inside the window manager's frame).
ScreenRect on_screen(Gtk::Window& window);

/// The whole screen `window` is on.
ScreenRect screen_of(Gtk::Window& window);

}  // namespace tradewick::e2e
