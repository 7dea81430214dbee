// Keyboard focus shown as classic desktops show it: from a key until the pointer is used.
#pragma once

#include <gtkmm/window.h>

namespace tradewick::components {

/// Once a key has put `window`'s focus rectangle up (GTK's focus-visible), it stays up until
/// the pointer is pressed in the window, which takes it down; left alone, GTK takes it down a
/// few seconds after the last key, and a keyboard user no longer sees where the focus is. The
/// first call for a window sets this up; further calls change nothing.
void keep_focus_visible_until_click(Gtk::Window& window);

}  // namespace tradewick::components
