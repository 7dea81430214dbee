/*
 * Draws a pixbuf at one logical pixel per picture pixel, inside whatever border and padding the
 * CSS gives. set_pixbuf turns the picture into a cairo surface once and asks for a new layout; the
 * size requests then add the frame to the pixbuf's size, and on_draw paints the cached surface
 * inside that same frame. Pixbuf and surface are replaced together, so a surface implies a pixbuf.
 * The background comes from a CSS provider attached to this widget's own style context.
 */
#include "components/crisp_image.h"

#include <gdk/gdk.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>

#include "components/accessibility.h"

namespace tradewick::components {

namespace {

constexpr const char* picture_class = "tw-picture";

// The selector has to match picture_class, or the colours apply to nothing.
constexpr const char* picture_css = R"css(
.tw-picture {
  background-color: @theme_base_color;
  color: @theme_text_color;
}
)css";

}  // namespace

CrispImage::CrispImage(Glib::RefPtr<Gdk::Pixbuf> pixbuf) : Glib::ObjectBase("TwCrispImage") {
    set_has_window(false);
    set_can_focus(false);
    get_style_context()->add_class(picture_class);
    set_accessible_role(*this, ATK_ROLE_IMAGE);
    set_window_colour_behind(true);
    set_pixbuf(std::move(pixbuf));
}

// The flag starts false, so the constructor's call with true gets past the early return and
// attaches the provider.
void CrispImage::set_window_colour_behind(bool on) {
    if (on == m_window_colour) {
        return;
    }
    m_window_colour = on;
    auto style = get_style_context();
    // Created once and kept, because removal needs the same provider object that was added.
    if (!m_style) {
        m_style = Gtk::CssProvider::create();
        m_style->load_from_data(picture_css);
    }
    // The box's own style goes with it.
    if (on) {
        style->add_provider(m_style, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    } else {
        style->remove_provider(m_style);
    }
    queue_draw();
}

CrispImage::~CrispImage() = default;

// Compares objects, not pixels: a pixbuf edited in place and passed again keeps its old surface.
void CrispImage::set_pixbuf(Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
    if (pixbuf == m_pixbuf) {
        return;
    }
    m_pixbuf = std::move(pixbuf);
    m_surface.clear();
    if (m_pixbuf) {
        // Made once per picture; the scale is applied when drawing.
        cairo_surface_t* surface =
            gdk_cairo_surface_create_from_pixbuf(m_pixbuf->gobj(), 1, nullptr);
        // The true hands over the reference the create call returned, so no extra one is taken.
        m_surface = Cairo::RefPtr<Cairo::ImageSurface>(new Cairo::ImageSurface(surface, true));
    }
    queue_resize();
}

// With a 1 pixel border and 4 of padding, each side comes to 5.
Gtk::Border CrispImage::frame() const {
    auto style = get_style_context();
    const auto state = style->get_state();
    Gtk::Border border = style->get_border(state);
    const Gtk::Border padding = style->get_padding(state);
    border.set_left(border.get_left() + padding.get_left());
    border.set_right(border.get_right() + padding.get_right());
    border.set_top(border.get_top() + padding.get_top());
    border.set_bottom(border.get_bottom() + padding.get_bottom());
    return border;
}

Gtk::SizeRequestMode CrispImage::get_request_mode_vfunc() const {
    return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void CrispImage::get_preferred_width_vfunc(int& minimum, int& natural) const {
    const Gtk::Border f = frame();
    minimum = natural = (m_pixbuf ? m_pixbuf->get_width() : 0) + f.get_left() + f.get_right();
}

void CrispImage::get_preferred_height_vfunc(int& minimum, int& natural) const {
    const Gtk::Border f = frame();
    minimum = natural = (m_pixbuf ? m_pixbuf->get_height() : 0) + f.get_top() + f.get_bottom();
}

void CrispImage::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
    get_preferred_width_vfunc(minimum, natural);
}

void CrispImage::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
    get_preferred_height_vfunc(minimum, natural);
}

bool CrispImage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    const int width = get_allocated_width(), height = get_allocated_height();
    auto style = get_style_context();
    // Drawn before the surface check, so an empty box still shows its background and border.
    style->render_background(cr, 0, 0, width, height);
    style->render_frame(cr, 0, 0, width, height);
    if (!m_surface) {
        return false;
    }
    const Gtk::Border f = frame();
    const int inner_w = width - f.get_left() - f.get_right();
    const int inner_h = height - f.get_top() - f.get_bottom();
    // Centred in a box larger than the picture.
    const int x = f.get_left() + std::max(0, (inner_w - m_pixbuf->get_width()) / 2);
    // An inner height of 40 and a picture of 16 give an offset of 12; an inner height of 10 gives
    // 0, and the clip cuts the bottom.
    const int y = f.get_top() + std::max(0, (inner_h - m_pixbuf->get_height()) / 2);
    cr->save();
    cr->rectangle(f.get_left(), f.get_top(), std::max(0, inner_w), std::max(0, inner_h));
    cr->clip();
    cr->set_source(m_surface, x, y);
    // Whole device pixels per picture pixel at any scale factor, never smoothed.
    auto pattern = cr->get_source();
    // The filter belongs to the pattern set_source has just made, so it must be set after that
    // call and before paint.
    cairo_pattern_set_filter(pattern->cobj(), CAIRO_FILTER_NEAREST);
    cr->paint();
    cr->restore();
    return false;
}

}  // namespace tradewick::components
