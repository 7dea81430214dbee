/*
 * Places child widgets at rectangles given in twips, turned into pixels only when GTK allocates
 * the layout. Each child and its rectangle are kept in m_children, whose order is also the Tab
 * order. A new size is first announced to the size-changed handlers, which may move children
 * through set_rect(), and then place_children() hands out the final positions. Drawing puts the
 * style's background and a cached backdrop beneath the children.
 */
#include "components/twips_layout.h"

#include <gdkmm/window.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "components/accessibility.h"

namespace tradewick::components {

namespace {

// Rounds to the nearest pixel, halves away from zero. Position and size are rounded separately, so
// edges can shift: a left of 10.5 pixels and a width of 20.5 become 11 and 21, which ends at 32
// instead of 31.
int to_pixels(float twips) {
    return static_cast<int>(std::lround(twips / twips_per_pixel));
}

}  // namespace

TwipsLayout::TwipsLayout() : Glib::ObjectBase("TwipsLayout") {
    // A window of its own: what lies outside the layout is clipped.
    set_has_window(true);
    set_redraw_on_allocate(false);
    // Pure layout: a screen reader reads what it holds.
    set_accessible_role(*this, ATK_ROLE_PANEL);
}

TwipsLayout::~TwipsLayout() {
    // Unparented here, while this object is still a TwipsLayout, not by GTK's destroy.
    const auto children = m_children;
    // Walks a copy because remove() leads to on_remove(), which erases from m_children.
    for (const auto& child : children) {
        remove(*child.widget);
    }
}

// The child must have no parent yet. m_children holds a bare pointer; the reference that keeps the
// child belongs to the parent link, taken by set_parent() and dropped by unparent() in
// on_remove().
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
    // During an allocation the handlers run just before place_children(), which picks up the new
    // rectangle anyway, so queueing another pass would be wasted work.
    if (!m_allocating) {
        // Asks for nothing, so its own size stays as it is: only its children move.
        queue_allocate();
    }
}

TwipsRect TwipsLayout::rect(const Gtk::Widget& child) const {
    const Child* c = find(child);
    if (!c) {
        throw std::logic_error("TwipsLayout::rect: not a child of this layout");
    }
    return c->rect;
}

// Use the result at once: it points into m_children, which put() and on_remove() change.
TwipsLayout::Child* TwipsLayout::find(const Gtk::Widget& child) {
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [&](const Child& c) { return c.widget == &child; });
    return it == m_children.end() ? nullptr : &*it;
}

const TwipsLayout::Child* TwipsLayout::find(const Gtk::Widget& child) const {
    return const_cast<TwipsLayout*>(this)->find(child);
}

void TwipsLayout::set_backdrop(Backdrop backdrop) {
    m_backdrop = std::move(backdrop);
    // Without this, a new backdrop at an unchanged size and scale would keep showing the old
    // picture.
    m_backdrop_surface.clear();
    m_backdrop_scale = 0;
    queue_draw();
}

Gtk::SizeRequestMode TwipsLayout::get_request_mode_vfunc() const {
    return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

// Asking for nothing lets the window shrink below its children.
void TwipsLayout::get_preferred_width_vfunc(int& minimum, int& natural) const {
    minimum = natural = 0;
}

void TwipsLayout::get_preferred_height_vfunc(int& minimum, int& natural) const {
    minimum = natural = 0;
}

void TwipsLayout::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
    minimum = natural = 0;
}

void TwipsLayout::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
    minimum = natural = 0;
}

// A widget with a window of its own has to create it here. Its place comes from the allocation,
// since on_size_allocate() moves the window only once it is realized.
void TwipsLayout::on_realize() {
    set_realized(true);
    const Gtk::Allocation allocation = get_allocation();
    GdkWindowAttr attributes{};
    attributes.x = allocation.get_x();
    attributes.y = allocation.get_y();
    attributes.width = allocation.get_width();
    attributes.height = allocation.get_height();
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.visual = gtk_widget_get_visual(GTK_WIDGET(gobj()));
    attributes.event_mask = get_events() | Gdk::EXPOSURE_MASK;
    auto window =
        Gdk::Window::create(get_parent_window(), &attributes, GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
    set_window(window);
    // Ties the window to this widget, so that GTK delivers its events here.
    register_window(window);
}

void TwipsLayout::on_size_allocate(Gtk::Allocation& allocation) {
    set_allocation(allocation);
    if (get_realized()) {
        get_window()->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(),
                                  allocation.get_height());
    }
    m_allocating = true;
    const int width = allocation.get_width(), height = allocation.get_height();
    // A mere move announces nothing. The size is noted before the handlers run, so one that throws
    // is not called again for that same size.
    if (width != m_last_width || height != m_last_height) {
        m_last_width = width;
        m_last_height = height;
        // Handlers may move children; the allocation below places them where they now are.
        try {
            m_size_changed.emit(width, height);
        } catch (...) {
            // Left set, the flag would keep every later set_rect() from queueing an allocation.
            m_allocating = false;
            throw;
        }
    }
    m_allocating = false;
    place_children();
}

void TwipsLayout::place_children() {
    for (const auto& child : m_children) {
        if (!child.widget->get_visible()) {
            continue;
        }
        // GTK wants every child measured before it is allocated, and never below its minimum.
        int min_w = 0, nat_w = 0, min_h = 0, nat_h = 0;
        child.widget->get_preferred_width(min_w, nat_w);
        // The minimum wins over the rectangle: a child that needs 40 pixels gets 40 even where its
        // rectangle gives 25, and may then overlap its neighbour. The height is measured for this
        // final width, as wrapped text needs.
        const int w = std::max(min_w, to_pixels(child.rect.width));
        child.widget->get_preferred_height_for_width(w, min_h, nat_h);
        const int h = std::max(min_h, to_pixels(child.rect.height));
        // Relative to this layout's own window.
        Gtk::Allocation allocation(to_pixels(child.rect.left), to_pixels(child.rect.top), w, h);
        child.widget->size_allocate(allocation);
    }
}

bool TwipsLayout::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    const int width = get_allocated_width(), height = get_allocated_height();
    auto style = get_style_context();
    style->render_background(cr, 0, 0, width, height);
    style->render_frame(cr, 0, 0, width, height);
    const int scale = get_scale_factor();
    if (m_backdrop && width > 0 && height > 0) {
        // The surface is made anew only when size or scale changes. The backdrop is asked in
        // device pixels: 300 x 200 at scale 2 calls it with 600, 400 and 2. It must set that
        // device scale on its surface, or the picture is painted twice too large. A null result is
        // not remembered, so the next draw asks again.
        if (!m_backdrop_surface || width != m_backdrop_width || height != m_backdrop_height ||
            scale != m_backdrop_scale) {
            m_backdrop_surface = m_backdrop(width * scale, height * scale, scale);
            m_backdrop_width = width;
            m_backdrop_height = height;
            m_backdrop_scale = scale;
        }
        if (m_backdrop_surface) {
            cr->save();
            cr->set_source(m_backdrop_surface, 0, 0);
            cr->paint();
            cr->restore();
        }
    }
    // Comes last, as it draws the children over the backdrop.
    return Gtk::Container::on_draw(cr);
}

// Tab moves through the children in the order they were put in. GTK's own focus chain sorts
// them by position instead, which would put the category picker after the buttons beside it.
bool TwipsLayout::on_focus(Gtk::DirectionType direction) {
    if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD) {
        return Gtk::Container::on_focus(direction);
    }
    std::vector<Gtk::Widget*> order;
    for (const auto& child : m_children) {
        order.push_back(child.widget);
    }
    if (direction == Gtk::DIR_TAB_BACKWARD) {
        std::reverse(order.begin(), order.end());
    }
    auto it = order.begin();
    // Starts from the child that holds the focus, which may still have somewhere to go inside it.
    // With A, B, C and the focus in B, Tab tries B, then C; Shift+Tab tries B, then A.
    if (Gtk::Widget* focused = get_focus_child()) {
        it = std::find(order.begin(), order.end(), focused);
        if (it == order.end()) {
            it = order.begin();
        } else if ((*it)->child_focus(direction)) {
            return true;  // moved on inside that child
        } else {
            ++it;
        }
    }
    for (; it != order.end(); ++it) {
        if ((*it)->get_visible() && (*it)->child_focus(direction)) {
            return true;
        }
    }
    // No wrapping round: false lets the parent carry the focus on.
    return false;
}

// A child added the plain GTK way gets a default rectangle until set_rect() gives it a real one.
void TwipsLayout::on_add(Gtk::Widget* child) {
    if (child) {
        put(*child, {});
    }
}

void TwipsLayout::on_remove(Gtk::Widget* child) {
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [&](const Child& c) { return c.widget == child; });
    if (it == m_children.end()) {
        return;
    }
    // Read before unparent(), which may drop the last reference to the child.
    const bool was_visible = child->get_visible();
    m_children.erase(it);
    child->unparent();
    if (was_visible) {
        queue_allocate();
    }
}

GType TwipsLayout::child_type_vfunc() const {
    return Gtk::Widget::get_type();
}

// No child is internal to the layout, so the flag that asks for those is ignored.
void TwipsLayout::forall_vfunc(gboolean, GtkCallback callback, gpointer callback_data) {
    // The callback may remove the child it is given (destroy does).
    const auto children = m_children;
    for (const auto& child : children) {
        callback(GTK_WIDGET(child.widget->gobj()), callback_data);
    }
}

}  // namespace tradewick::components
