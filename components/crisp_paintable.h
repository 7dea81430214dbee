// A picture that stays sharp on screens with more than one device pixel to the logical pixel.
#pragma once

#include <gdkmm/paintable.h>
#include <gdkmm/texture.h>

namespace tradewick::components {

/// Makes a paintable showing `texture` at its own size in logical pixels. Drawn for a device
/// scale above 1 (see set_crisp_scale), each image pixel becomes a block of whole device pixels
/// (nearest neighbour) instead of being smoothed, so small pixel art does not blur.
Glib::RefPtr<Gdk::Paintable> make_crisp_paintable(const Glib::RefPtr<Gdk::Texture>& texture);

/// Tells a paintable from make_crisp_paintable the device scale it is drawn at (the widget's
/// scale factor); anything else is left alone. Returns whether `paintable` is such a paintable.
bool set_crisp_scale(const Glib::RefPtr<Gdk::Paintable>& paintable, int scale);

}  // namespace tradewick::components
