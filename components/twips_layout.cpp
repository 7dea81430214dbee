#include "components/twips_layout.h"

#include <gdk/gdk.h>
#include <gtkmm/snapshot.h>

#include "components/accessibility.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tradewick::components {

namespace {
int to_pixels(float twips) {
    return static_cast<int>(std::lround(twips / twips_per_pixel));
}

// Tab moves through the children in the order they were put in. GTK's own focus chain sorts
// them by position instead, which would put the category picker after the buttons beside it.
gboolean focus_in_child_order(GtkWidget* widget, GtkDirectionType direction) {
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) {
        auto* parent_class = GTK_WIDGET_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(widget)));
        return parent_class->focus(widget, direction);
    }
    const bool forward = direction == GTK_DIR_TAB_FORWARD;
    GtkWidget* child = gtk_widget_get_focus_child(widget);
    if (!child) {
        child = forward ? gtk_widget_get_first_child(widget) : gtk_widget_get_last_child(widget);
    }
    for (; child; child = forward ? gtk_widget_get_next_sibling(child)
                                  : gtk_widget_get_prev_sibling(child)) {
        if (gtk_widget_get_visible(child) && gtk_widget_child_focus(child, direction)) {
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace

// The picture under the children, as a child of its own. GTK keeps a child's drawing until
// it asks to be drawn again, so the picture is painted once per size; and it is held as a
// cairo surface, which the renderer paints only where the frame changed, where a texture
// would be copied whole on every frame.
class TwipsLayout::BackdropWidget : public Gtk::Widget {
  public:
    BackdropWidget() : Glib::ObjectBase("TwipsBackdrop") {
        set_can_focus(false);
        set_can_target(false);
        set_focusable(false);
        hide_from_assistive_technologies(*this);
    }

    void set_maker(Backdrop maker) {
        m_maker = std::move(maker);
        m_surface.reset();
        queue_draw();
    }

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const int width = get_width(), height = get_height(), scale = get_scale_factor();
        if (!m_maker || width <= 0 || height <= 0) {
            return;
        }
        if (!m_surface || width != m_width || height != m_height || scale != m_scale) {
            m_surface = make_surface(width, height, scale);
            m_width = width;
            m_height = height;
            m_scale = scale;
        }
        if (!m_surface) {
            return;
        }
        auto cr = snapshot->append_cairo(Gdk::Rectangle(0, 0, width, height));
        cr->set_source(m_surface, 0, 0);
        cr->paint();
    }

  private:
    Cairo::RefPtr<Cairo::ImageSurface> make_surface(int width, int height, int scale) const {
        const auto texture = m_maker(width * scale, height * scale, scale);
        if (!texture) {
            return {};
        }
        auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32,
                                                   texture->get_width(), texture->get_height());
        surface->flush();
        // Cairo's ARGB32 is the layout textures download to.
        gdk_texture_download(texture->gobj(), surface->get_data(),
                             static_cast<gsize>(surface->get_stride()));
        surface->mark_dirty();
        cairo_surface_set_device_scale(surface->cobj(),
                                       static_cast<double>(texture->get_width()) / width,
                                       static_cast<double>(texture->get_height()) / height);
        return surface;
    }

    Backdrop m_maker;
    Cairo::RefPtr<Cairo::ImageSurface> m_surface;
    int m_width = 0;
    int m_height = 0;
    int m_scale = 0;
};

TwipsLayout::TwipsLayout() : Glib::ObjectBase("TwipsLayout") {
    // The class belongs to this C++ type alone, so replacing its focus handler is safe.
    GTK_WIDGET_GET_CLASS(gobj())->focus = focus_in_child_order;
    // Pure layout: a screen reader would read out the type's name for it.
    set_accessible_role(*this, Gtk::Accessible::Role::GENERIC);
}

TwipsLayout::~TwipsLayout() {
    for (auto& child : m_children) {
        child.widget->unparent();
    }
    if (m_backdrop) {
        m_backdrop->unparent();
    }
}

void TwipsLayout::put(Gtk::Widget& child, TwipsRect rect) {
    m_children.push_back({&child, rect});
    child.set_parent(*this);
}

void TwipsLayout::set_rect(const Gtk::Widget& child, TwipsRect rect) {
    Child* c = find(child);
    if (!c) {
        throw std::logic_error("TwipsLayout::set_rect: not a child of this layout");
    }
    if (c->rect == rect) {
        return;
    }
    c->rect = rect;
    queue_allocate();
}

TwipsRect TwipsLayout::rect(const Gtk::Widget& child) const {
    const Child* c = find(child);
    if (!c) {
        throw std::logic_error("TwipsLayout::rect: not a child of this layout");
    }
    return c->rect;
}

TwipsLayout::Child* TwipsLayout::find(const Gtk::Widget& child) {
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [&](const Child& c) { return c.widget == &child; });
    return it == m_children.end() ? nullptr : &*it;
}

const TwipsLayout::Child* TwipsLayout::find(const Gtk::Widget& child) const {
    return const_cast<TwipsLayout*>(this)->find(child);
}

void TwipsLayout::set_backdrop(Backdrop backdrop) {
    if (!m_backdrop) {
        m_backdrop = std::make_unique<BackdropWidget>();
        m_backdrop->insert_at_start(*this);  // first child: drawn under all others
    }
    m_backdrop->set_maker(std::move(backdrop));
}

Gtk::SizeRequestMode TwipsLayout::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void TwipsLayout::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                int& minimum_baseline, int& natural_baseline) const {
    // Asking for nothing lets the window shrink below its children.
    minimum = 0;
    natural = 0;
    minimum_baseline = -1;
    natural_baseline = -1;
}

void TwipsLayout::size_allocate_vfunc(int width, int height, int) {
    if (width != m_last_width || height != m_last_height) {
        m_last_width = width;
        m_last_height = height;
        // Handlers may move children; the allocation below places them where they now are.
        m_size_changed.emit(width, height);
    }
    if (m_backdrop) {
        int min = 0, nat = 0, b1 = 0, b2 = 0;
        m_backdrop->measure(Gtk::Orientation::HORIZONTAL, -1, min, nat, b1, b2);
        m_backdrop->measure(Gtk::Orientation::VERTICAL, width, min, nat, b1, b2);
        m_backdrop->size_allocate(Gtk::Allocation(0, 0, width, height), -1);
    }
    for (const auto& child : m_children) {
        if (!child.widget->get_visible()) {
            continue;
        }
        // GTK wants every child measured before it is allocated, and never below its minimum.
        int min_w = 0, nat_w = 0, min_h = 0, nat_h = 0, b1 = 0, b2 = 0;
        child.widget->measure(Gtk::Orientation::HORIZONTAL, -1, min_w, nat_w, b1, b2);
        const int w = std::max(min_w, to_pixels(child.rect.width));
        child.widget->measure(Gtk::Orientation::VERTICAL, w, min_h, nat_h, b1, b2);
        const int h = std::max(min_h, to_pixels(child.rect.height));
        Gtk::Allocation allocation(to_pixels(child.rect.left), to_pixels(child.rect.top), w, h);
        child.widget->size_allocate(allocation, -1);
    }
}

}  // namespace tradewick::components
