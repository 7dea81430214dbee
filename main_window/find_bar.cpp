#include "main_window/find_bar.h"

#include <gtkmm/shortcutcontroller.h>

#include "components/fatal_error.h"
#include "components/skin.h"

namespace tradewick {

using components::guarded;

FindBar::FindBar(components::WebView& view)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 4), m_view(view) {
    // Drawn as the skin's panel, like the header, so it stands out from the page beneath.
    add_css_class(components::skin_header_class);
    set_visible(false);
    txtFind.set_hexpand(true);
    // gtkmm 4.8's set_placeholder_text() takes the entry for a GtkEntry, which it is not.
    txtFind.set_property("placeholder-text", Glib::ustring("Find in page"));
    txtFind.set_margin_start(6);
    txtFind.set_margin_top(3);
    txtFind.set_margin_bottom(3);
    cmdPrevious.set_label("Previous");
    cmdNext.set_label("Next");
    cmdClose.set_label("Close");
    cmdClose.set_margin_end(6);
    for (auto* button : {&cmdPrevious, &cmdNext, &cmdClose}) {
        button->set_margin_top(3);
        button->set_margin_bottom(3);
    }
    lblCount.set_width_chars(11);
    lblCount.set_xalign(0.5f);
    append(txtFind);
    append(cmdPrevious);
    append(cmdNext);
    append(lblCount);
    append(cmdClose);

    auto& c = m_connections;
    c.push_back(
        txtFind.signal_search_changed().connect(guarded([this] { on_txtFind_search_changed(); })));
    c.push_back(txtFind.signal_activate().connect(guarded([this] { on_txtFind_activate(); })));
    c.push_back(txtFind.signal_next_match().connect(guarded([this] { on_cmdNext_click(); })));
    c.push_back(
        txtFind.signal_previous_match().connect(guarded([this] { on_cmdPrevious_click(); })));
    c.push_back(
        txtFind.signal_stop_search().connect(guarded([this] { on_txtFind_stop_search(); })));
    c.push_back(cmdPrevious.signal_clicked().connect(guarded([this] { on_cmdPrevious_click(); })));
    c.push_back(cmdNext.signal_clicked().connect(guarded([this] { on_cmdNext_click(); })));
    c.push_back(cmdClose.signal_clicked().connect(guarded([this] { on_cmdClose_click(); })));
    c.push_back(view.signal_matches_counted().connect(
        guarded([this](unsigned count) { on_brwWebBrowser_matches_counted(count); })));
    c.push_back(view.signal_download_complete().connect(
        guarded([this] { on_brwWebBrowser_download_complete(); })));

    // Shift+Enter goes back, as in other browsers' find bars.
    auto keys = Gtk::ShortcutController::create();
    keys->add_shortcut(Gtk::Shortcut::create(
        Gtk::ShortcutTrigger::parse_string("<Shift>Return"),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            guarded([this] { on_cmdPrevious_click(); })();
            return true;
        })));
    add_controller(keys);
}

FindBar::~FindBar() {
    for (auto& c : m_connections) {
        c.disconnect();
    }
}

void FindBar::open() {
    set_visible(true);
    txtFind.grab_focus();
    txtFind.select_region(0, -1);
}

void FindBar::close() {
    if (!get_visible()) {
        return;
    }
    m_view.find_finish();
    set_visible(false);
    m_view.widget().grab_focus();
}

void FindBar::on_txtFind_search_changed() {
    m_text = txtFind.get_text();
    search();
}

void FindBar::on_txtFind_activate() {
    on_cmdNext_click();
}

void FindBar::on_txtFind_stop_search() {
    close();
}

void FindBar::on_cmdPrevious_click() {
    if (m_matches.count == 0) {
        return;
    }
    m_view.find_previous();
    m_matches = previous_match(m_matches);
    show_matches();
}

void FindBar::on_cmdNext_click() {
    if (m_matches.count == 0) {
        return;
    }
    m_view.find_next();
    m_matches = next_match(m_matches);
    show_matches();
}

void FindBar::on_cmdClose_click() {
    close();
}

void FindBar::on_brwWebBrowser_matches_counted(unsigned count) {
    if (m_text.empty()) {
        return;  // an answer for a search given up since
    }
    m_matches = matches_found(count);
    show_matches();
}

// A new page has other matches; the bar finds them while it is open.
void FindBar::on_brwWebBrowser_download_complete() {
    if (get_visible() && !m_text.empty()) {
        search();
    }
}

void FindBar::search() {
    m_matches = {};
    if (m_text.empty()) {
        m_view.find_finish();
        show_matches();
        return;
    }
    m_view.find(m_text);
}

void FindBar::show_matches() {
    lblCount.set_text(match_count_text(m_matches, !m_text.empty()));
}

}  // namespace tradewick
