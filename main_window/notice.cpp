/*
 * A message fills the label, reveals the box and starts a one-shot timer whose handler only hides
 * the box, so the text can still be read back afterwards.
 */
#include "main_window/notice.h"

#include <glibmm/main.h>

#include "components/accessibility.h"
#include "components/skin.h"

namespace tradewick {

namespace {

constexpr unsigned shown_for_ms = 5000;

}  // namespace

Notice::Notice() {
    // Announced as it appears, as a notification is.
    components::set_accessible_role(*this, Gtk::Accessible::Role::ALERT);
    add_css_class(components::skin_header_class);
    set_visible(false);
    set_can_target(false);  // never in the way of a click on the page beneath
    m_label.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    m_label.set_hexpand(true);
    m_label.set_margin_start(8);
    m_label.set_margin_end(8);
    m_label.set_margin_top(3);
    m_label.set_margin_bottom(3);
    append(m_label);
}

Notice::~Notice() {
    m_timer.disconnect();
}

void Notice::show_message(const std::string& text) {
    if (text.empty()) {
        return;
    }
    m_label.set_text(text);
    components::set_accessible_name(*this, text);
    set_visible(true);
    // Without this the timer of an earlier message would keep running: a message shown 4 seconds
    // after another would vanish after 1 second instead of 5.
    m_timer.disconnect();
    m_timer = Glib::signal_timeout().connect(sigc::mem_fun(*this, &Notice::on_timer_timeout),
                                             shown_for_ms);
}

bool Notice::on_timer_timeout() {
    set_visible(false);
    // False ends the timeout, so it fires once per message.
    return false;
}

}  // namespace tradewick
