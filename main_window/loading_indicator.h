// The main window's loading indicator: the logos that roll while a page loads, the window title
// and the timer that drives them.
#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include "components/twips_layout.h"
#include "components/web_view.h"
#include "core/indicator_tick.h"

namespace tradewick {

/// While `view` is loading, the window title reads "Reading page..." and the two logos roll up
/// through `frame`; the first tick that finds the view idle puts the logos to rest, switches the
/// timer off and shows the page's name. This is the one writer of the window title, of the
/// logos' Tops and of the timer timTimer; the window hands it the events that drive it.
class LoadingIndicator {
  public:
    /// At rest with the timer off and the title empty. `window`, `view`, `frame` and the logos,
    /// which stand in `frame`, must outlive it.
    LoadingIndicator(Gtk::Window& window, components::WebView& view, components::TwipsLayout& frame,
                     Gtk::Widget& logo1, Gtk::Widget& logo2);
    /// Switches the timer off, so no tick comes after the window has gone.
    ~LoadingIndicator();
    LoadingIndicator(const LoadingIndicator&) = delete;
    LoadingIndicator& operator=(const LoadingIndicator&) = delete;

    /// A command is about to call the view: the timer goes on, or stays on.
    void switch_on();
    /// The view is about to navigate: the timer goes on, or stays on.
    void before_navigate2();
    /// A load has completed: the title shows the page's name and the logos go to rest, each
    /// step on its own, a failing one skipped. The timer is left as it is.
    void download_complete();
    /// The page has named itself late: the title follows it while the indicator is at rest.
    void title_changed();

  private:
    friend struct MainWindowTestAccess;

    bool on_timTimer_timer();
    void set_timer_enabled(bool enabled);
    LogoTops logo_tops() const;
    void set_logo_tops(LogoTops tops);

    Gtk::Window& m_window;
    components::WebView& m_view;
    components::TwipsLayout& m_frame;
    Gtk::Widget& m_logo1;
    Gtk::Widget& m_logo2;
    sigc::connection timTimer;  // connected while the timer is enabled
};

}  // namespace tradewick
