// A container that places each child at a rectangle given in twips, and can shrink to nothing.
#pragma once

#include <cairomm/surface.h>
#include <gtkmm/container.h>

#include <functional>
#include <vector>

#include "core/twips.h"

namespace tradewick::components {

/// Absolute layout in twips. Unlike Gtk::Fixed it asks for no size of its own, so the window
/// around it can be made smaller than its children. It has a window of its own, which clips
/// the children to the layout's rectangle.
class TwipsLayout : public Gtk::Container {
  public:
    TwipsLayout();
    ~TwipsLayout() override;

    /// Adds `child` at `rect`; children added later come later in the tab order and on top.
    void put(Gtk::Widget& child, TwipsRect rect);

    /// Moves and sizes a child. Only this container is allocated again: nothing around it
    /// is measured or laid out anew.
    void set_rect(const Gtk::Widget& child, TwipsRect rect);

    /// The rectangle last written for `child`, exactly as written.
    TwipsRect rect(const Gtk::Widget& child) const;

    /// Makes the picture drawn under the children, `width` x `height` device pixels for a
    /// screen of `scale` device pixels to the logical pixel, its device scale set.
    using Backdrop =
        std::function<Cairo::RefPtr<Cairo::ImageSurface>(int width, int height, int scale)>;

    /// Draws what `backdrop` makes under the children, over the layout's CSS background. It is
    /// asked again only when the layout's size or scale changes.
    void set_backdrop(Backdrop backdrop);

    /// Raised from size allocation when the container's size in pixels differs from the last.
    sigc::signal<void(int, int)>& signal_size_changed() { return m_size_changed; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;
    void get_preferred_width_for_height_vfunc(int height, int& minimum,
                                              int& natural) const override;
    void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
    void on_size_allocate(Gtk::Allocation& allocation) override;
    void on_realize() override;
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    bool on_focus(Gtk::DirectionType direction) override;
    void on_add(Gtk::Widget* child) override;
    void on_remove(Gtk::Widget* child) override;
    GType child_type_vfunc() const override;
    void forall_vfunc(gboolean include_internals, GtkCallback callback,
                      gpointer callback_data) override;

  private:
    struct Child {
        Gtk::Widget* widget;
        TwipsRect rect;
    };
    Child* find(const Gtk::Widget& child);
    const Child* find(const Gtk::Widget& child) const;
    void place_children();

    std::vector<Child> m_children;
    sigc::signal<void(int, int)> m_size_changed;
    int m_last_width = -1;
    int m_last_height = -1;
    bool m_allocating = false;
    Backdrop m_backdrop;
    Cairo::RefPtr<Cairo::ImageSurface> m_backdrop_surface;
    int m_backdrop_width = 0;
    int m_backdrop_height = 0;
    int m_backdrop_scale = 0;
};

}  // namespace tradewick::components
