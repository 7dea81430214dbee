// The strip along the top of a view that says where the page shown comes from, while it is not
// the portal's.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>
#include <vector>

#include "components/web_view.h"

namespace tradewick {

/// Shown while `view` shows a page from anywhere but the portal or the help page's folder: it
/// names the host, says whether the connection is secure, and offers a button back to the
/// portal, which calls `back_to_portal`. Hidden again once the view is back on the portal. Its
/// window places it above the page, which starts below it.
class OriginStrip : public Gtk::EventBox {
  public:
    /// A strip following `view` (which must outlive it); `portal_base` and `help_page` say
    /// which pages are ours.
    OriginStrip(components::WebView& view, std::string portal_base, std::string help_page,
                std::function<void()> back_to_portal);
    /// Disconnects from the view.
    ~OriginStrip() override;

    /// The host (or kind of address) shown.
    std::string place_text() const { return m_place.get_text(); }
    /// What the strip says of the connection.
    std::string security_text() const { return m_security.get_text(); }

  private:
    friend struct MainWindowTestAccess;

    void on_view_address_changed();
    void on_back_clicked();

    components::WebView& m_view;
    std::string m_portal_base;
    std::string m_help_page;
    std::function<void()> m_back_to_portal;
    std::vector<sigc::connection> m_connections;

    Gtk::Box m_row{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Label m_place;
    Gtk::Label m_security;
    Gtk::Button m_back;
};

}  // namespace tradewick
