/*
 * Shows or hides a bar above a web view according to where the current page comes from. Each
 * address change has origin_notice() judge the view's address, document origin and security state
 * against the portal base and help page; its answer fills the two labels or, when there is none,
 * hides the bar. The back button runs the callback given at construction.
 */
#include "main_window/origin_strip.h"

#include <initializer_list>
#include <utility>

#include "components/fatal_error.h"
#include "components/skin.h"
#include "core/origin.h"

namespace tradewick {

using components::guarded;

OriginStrip::OriginStrip(components::WebView& view, std::string portal_base, std::string help_page,
                         std::function<void()> back_to_portal)
    : m_view(view),
      m_portal_base(std::move(portal_base)),
      m_help_page(std::move(help_page)),
      m_back_to_portal(std::move(back_to_portal)) {
    // The skin's panel, like the find bar: it must not pass for part of the page.
    get_style_context()->add_class(skin_header_class);
    set_no_show_all(true);  // a window's show_all() leaves it as the page has it
    m_place.set_margin_start(6);
    m_place.set_xalign(0);
    m_place.set_hexpand(true);
    m_place.set_ellipsize(Pango::ELLIPSIZE_START);  // the end of a host tells the site
    m_security.set_xalign(1);
    m_back.set_label("Back to the portal");
    m_back.set_margin_end(6);
    for (Gtk::Widget* child : std::initializer_list<Gtk::Widget*>{&m_place, &m_security, &m_back}) {
        child->set_margin_top(2);
        child->set_margin_bottom(2);
    }
    m_row.pack_start(m_place, true, true);
    m_row.pack_start(m_security, false, false);
    m_row.pack_start(m_back, false, false);
    add(m_row);
    m_row.show_all();

    m_connections.push_back(
        m_view.signal_address_changed().connect(guarded([this] { on_view_address_changed(); })));
    m_connections.push_back(
        m_back.signal_clicked().connect(guarded([this] { on_back_clicked(); })));
    // The view may already show a page whose change signal has passed, so the first state is read
    // here instead of waiting for the next signal.
    on_view_address_changed();
}

OriginStrip::~OriginStrip() {
    // The view outlives the strip and the handlers hold a bare this, so a connection left in place
    // would call into a destroyed object.
    for (auto& c : m_connections) {
        c.disconnect();
    }
}

void OriginStrip::on_view_address_changed() {
    const auto notice = origin_notice(m_view.shown_address(), m_view.document_origin(),
                                      m_view.security(), m_portal_base, m_help_page);
    if (!notice) {
        set_visible(false);
        return;
    }
    m_place.set_text(notice->place);
    m_security.set_text(notice->security);
    set_visible(true);
}

void OriginStrip::on_back_clicked() {
    m_back_to_portal();
}

}  // namespace tradewick
