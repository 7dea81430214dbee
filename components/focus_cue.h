// Keyboard focus shown as classic desktops show it: from a key until the pointer is used.
#pragma once

#include <gtkmm/window.h>

namespace tradewick::components {

/// The focus rectangle of `window` (GTK's focus-visible) goes up with the first key and stays
/// up until the pointer is pressed in the window, which takes it down. The first call for a
/// window sets this up; further calls change nothing.
void keep_focus_visible_until_click(Gtk::Window& window);

}  // namespace tradewick::components
