// A container that places each child at a rectangle given in twips, and can shrink to nothing.
#pragma once

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/twips.h"

namespace tradewick::components {

/// Absolute layout in twips. Unlike Gtk::Fixed it asks for no size of its own, so the window
/// around it can be made smaller than its children; children outside it may be clipped with
/// set_overflow(Gtk::Overflow::HIDDEN).
class TwipsLayout : public Gtk::Widget {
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

    /// Makes the picture drawn under the children, at the layout's size in device pixels
    /// (logical size times `scale`).
    using Backdrop = std::function<Glib::RefPtr<Gdk::Texture>(int width, int height, int scale)>;

    /// Draws what `backdrop` makes under the children. It is asked again only when the
    /// layout's size or scale changes: children moving inside the layout leave the picture
    /// as it was made, and each frame repaints only the part they uncovered.
    void set_backdrop(Backdrop backdrop);

    /// Raised from size allocation when the container's size in pixels differs from the last.
    sigc::signal<void(int, int)>& signal_size_changed() { return m_size_changed; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    struct Child {
        Gtk::Widget* widget;
        TwipsRect rect;
    };
    Child* find(const Gtk::Widget& child);
    const Child* find(const Gtk::Widget& child) const;

    std::vector<Child> m_children;
    sigc::signal<void(int, int)> m_size_changed;
    int m_last_width = -1;
    int m_last_height = -1;
    class BackdropWidget;
    std::unique_ptr<BackdropWidget> m_backdrop;
};

}  // namespace tradewick::components
