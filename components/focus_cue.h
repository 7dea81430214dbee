// Keyboard focus shown as classic desktops show it: from a key until the pointer is used.
#pragma once

#include <gtkmm/entry.h>
#include <gtkmm/window.h>

namespace tradewick::components {

/// The focus rectangle of `window` (GTK's focus-visible) goes up with the first key and stays
/// up until the pointer is pressed in the window, which takes it down. The first call for a
/// window sets this up; further calls change nothing.
void keep_focus_visible_until_click(Gtk::Window& window);

/// Draws a focus rectangle as classic desktops draw one: every other pixel of the one-pixel
/// border of `x`, `y`, `width` x `height` (logical pixels), in the source colour already set.
void draw_dotted_rectangle(const Cairo::RefPtr<Cairo::Context>& cr, int x, int y, int width,
                           int height);

/// Draws on `entry` the focus rectangle that GTK 3 leaves out on text entries: dotted, in the
/// text's colour, two pixels inside the text's area, while the entry shows the keyboard focus.
void draw_text_focus_rectangle(Gtk::Entry& entry);

}  // namespace tradewick::components
