#include "components/twips_layout.h"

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
        auto* parent_class =
            GTK_WIDGET_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(widget)));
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

TwipsLayout::TwipsLayout() : Glib::ObjectBase("TwipsLayout") {
    // The class belongs to this C++ type alone, so replacing its focus handler is safe.
    GTK_WIDGET_GET_CLASS(gobj())->focus = focus_in_child_order;
}

TwipsLayout::~TwipsLayout() {
    for (auto& child : m_children) {
        child.widget->unparent();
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
