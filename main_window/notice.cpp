#include "main_window/notice.h"

#include <glibmm/main.h>

#include "components/skin.h"

namespace tradewick {

namespace {

constexpr unsigned shown_for_ms = 5000;

}  // namespace

Notice::Notice() {
    add_css_class(components::skin_header_class);
    set_visible(false);
    set_can_target(false);  // never in the way of a click on the page beneath
    lblNotice.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    lblNotice.set_hexpand(true);
    lblNotice.set_margin_start(8);
    lblNotice.set_margin_end(8);
    lblNotice.set_margin_top(3);
    lblNotice.set_margin_bottom(3);
    append(lblNotice);
}

Notice::~Notice() {
    timNotice.disconnect();
}

void Notice::show_message(const std::string& text) {
    if (text.empty()) {
        return;
    }
    lblNotice.set_text(text);
    set_visible(true);
    timNotice.disconnect();
    timNotice = Glib::signal_timeout().connect(sigc::mem_fun(*this, &Notice::on_timNotice_timer),
                                               shown_for_ms);
}

bool Notice::on_timNotice_timer() {
    set_visible(false);
    return false;
}

}  // namespace tradewick
