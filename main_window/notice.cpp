#include "main_window/notice.h"

#include <cairomm/region.h>
#include <glibmm/main.h>

#include "components/accessibility.h"
#include "components/skin.h"

namespace tradewick {

namespace {

constexpr unsigned shown_for_ms = 5000;

}  // namespace

Notice::Notice() {
    // Announced as it appears, as an alert is.
    components::set_accessible_role(*this, ATK_ROLE_ALERT);
    get_style_context()->add_class(skin_header_class);
    set_no_show_all(true);  // the window's show_all() leaves it hidden until it has a message
    m_label.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    m_label.set_hexpand(true);
    m_label.set_margin_start(8);
    m_label.set_margin_end(8);
    m_label.set_margin_top(3);
    m_label.set_margin_bottom(3);
    m_row.pack_start(m_label, true, true);
    add(m_row);
    m_row.show_all();
}

Notice::~Notice() {
    m_timer.disconnect();
}

// Never in the way of a click on the page beneath: its window takes no input at all.
void Notice::on_realize() {
    Gtk::EventBox::on_realize();
    if (auto window = get_window()) {
        window->input_shape_combine_region(Cairo::Region::create(), 0, 0);
    }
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
