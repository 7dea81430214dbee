// A picture box: a picture that stays sharp on screens of more than one device pixel to the
// logical pixel, drawn on the desktop's window colour.
#pragma once

#include <cairomm/surface.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/widget.h>

namespace tradewick::components {

/// Shows a picture at its own size in logical pixels. At a scale factor above 1 each picture
/// pixel becomes a block of whole device pixels (nearest neighbour) instead of being smoothed,
/// so small pixel art does not blur. Its transparent pixels show the theme's window colour
/// (the background of text and list views) whatever lies behind the box, unless told
/// otherwise (set_window_colour_behind). The box draws its CSS
/// background and border (style class "tw-picture"); its size is the picture's plus its CSS
/// border and padding.
class CrispImage : public Gtk::Widget {
  public:
    explicit CrispImage(Glib::RefPtr<Gdk::Pixbuf> pixbuf = {});
    ~CrispImage() override;

    /// Shows `pixbuf` (null: nothing) and takes its size.
    void set_pixbuf(Glib::RefPtr<Gdk::Pixbuf> pixbuf);

    /// The picture shown, the very object given to set_pixbuf.
    Glib::RefPtr<Gdk::Pixbuf> pixbuf() const { return m_pixbuf; }

    /// Whether the picture's transparent pixels show the theme's window colour (from the start)
    /// or, when `on` is false, whatever the box's own style and its parent draw behind it.
    void set_window_colour_behind(bool on);

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;
    void get_preferred_width_for_height_vfunc(int height, int& minimum,
                                              int& natural) const override;
    void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

  private:
    // Border and padding together, in logical pixels.
    Gtk::Border frame() const;

    Glib::RefPtr<Gdk::Pixbuf> m_pixbuf;
    Cairo::RefPtr<Cairo::ImageSurface> m_surface;  // the picture as cairo draws it
    Glib::RefPtr<Gtk::CssProvider> m_style;
    bool m_window_colour = false;
};

}  // namespace tradewick::components
