// A window a page opened for itself: a link with target=_blank or window.open(), such as a
// payment or sign-in page.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "components/skin.h"
#include "components/web_view.h"
#include "main_window/notice.h"
#include "main_window/origin_strip.h"

namespace tradewick {

/// A plain window around a view related to the page that opened it, so that page and the new
/// one can reach each other (window.opener). It is shown when the engine says the page is
/// ready, follows its page's title and closes when the page closes it (window.close()). It
/// never touches the main window's indicator, title or current address.
class PopupWindow : public Gtk::Window {
  public:
    /// Makes the window for a page shown in `opener`, its view in the page engine `engine`
    /// says, dressed with `skin`; hidden until the page is ready to be shown. Above its view
    /// stands the strip that names a page from
    /// anywhere but `portal_base` or `help_page`'s folder; its button loads the portal's
    /// start page in this window.
    PopupWindow(components::WebView& opener, components::PopupEngine engine, components::Skin& skin,
                const std::string& portal_base, const std::string& help_page);
    /// Lets go of the view before it is destroyed.
    ~PopupWindow() override;

    /// The view in the window.
    components::WebView& web_view() { return m_view; }
    /// The strip above the view.
    OriginStrip& origin_strip() { return m_strip; }
    /// The notice over the lower edge of the view.
    Notice& notice() { return m_notice; }
    /// True once the window has closed, by the page, the user or the window manager; its owner
    /// may destroy it then (not from inside its own handlers).
    bool closed() const { return m_closed; }
    /// Closes the window, shown or not yet shown; a page's later wish to show it is ignored.
    void dismiss();
    /// Raised once, when the window has closed.
    sigc::signal<void()>& signal_closed() { return m_signal_closed; }

  private:
    void on_view_ready_to_show();
    void on_view_close_requested();
    void on_view_title_changed();
    bool on_window_delete(GdkEventAny* event);
    void on_window_hidden();
    void mark_closed();

    bool m_closed = false;
    bool m_shown = false;
    sigc::signal<void()> m_signal_closed;
    std::vector<sigc::connection> m_connections;
    components::WebView m_view;
    Gtk::Overlay m_overlay;                        // the notice over the column
    Gtk::Box m_column{Gtk::ORIENTATION_VERTICAL};  // the strip, while it shows, above the view
    OriginStrip m_strip;
    Notice m_notice;
};

}  // namespace tradewick
