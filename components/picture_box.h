// Picture boxes: a picture drawn on the desktop's window colour.
#pragma once

#include <gtkmm/picture.h>

namespace tradewick::components {

/// Makes `picture` a picture box: its transparent pixels show the theme's window colour (the
/// background of text and list views), and its foreground is the theme's window-text colour,
/// whatever lies behind the box.
void make_picture_box(Gtk::Picture& picture);

}  // namespace tradewick::components
