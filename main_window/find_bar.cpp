/*
 * Runs a text search in the web view and keeps its own tally of where the selection stands. Typed
 * text goes to the view, which answers through a signal with the number of matches; that answer
 * fills m_matches, from which the label is drawn. The signal carries no position, so Next and
 * Previous must step the view's selection and m_matches together, or the label would name the
 * wrong match.
 */
#include "main_window/find_bar.h"

#include <gtkmm/shortcutcontroller.h>

#include "components/accessibility.h"
#include "components/fatal_error.h"
#include "components/skin.h"

namespace tradewick {

using components::guarded;

namespace {
constexpr const char* find_prompt = "Find in page";
}  // namespace

FindBar::FindBar(components::WebView& view)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 4), m_view(view) {
    // Drawn as the skin's panel, like the header, so it stands out from the page beneath.
    add_css_class(components::skin_header_class);
    set_visible(false);
    m_entry.set_hexpand(true);
    // gtkmm 4.8's set_placeholder_text() takes the entry for a GtkEntry, which it is not.
    m_entry.set_property("placeholder-text", Glib::ustring(find_prompt));
    components::set_accessible_name(*this, find_prompt);
    components::set_accessible_name(m_entry, find_prompt);
    m_entry.set_margin_start(6);
    m_entry.set_margin_top(3);
    m_entry.set_margin_bottom(3);
    m_previous.set_label("Previous");
    m_next.set_label("Next");
    m_close.set_label("Close");
    m_close.set_margin_end(6);
    for (auto* button : {&m_previous, &m_next, &m_close}) {
        button->set_margin_top(3);
        button->set_margin_bottom(3);
    }
    // Room for eleven characters, as in "123 of 4567", so the buttons stay put while shorter texts
    // change; a longer text widens the label.
    m_count.set_width_chars(11);
    m_count.set_xalign(0.5f);
    components::hide_from_assistive_technologies(m_count);  // until it counts something
    append(m_entry);
    append(m_previous);
    append(m_next);
    append(m_count);
    append(m_close);

    auto& c = m_connections;
    c.push_back(
        m_entry.signal_search_changed().connect(guarded([this] { on_entry_search_changed(); })));
    c.push_back(m_entry.signal_activate().connect(guarded([this] { on_entry_activate(); })));
    // GtkSearchEntry emits this for Ctrl+G and the signal below for Ctrl+Shift+G, so neither needs
    // a shortcut here.
    c.push_back(m_entry.signal_next_match().connect(guarded([this] { on_next_clicked(); })));
    c.push_back(
        m_entry.signal_previous_match().connect(guarded([this] { on_previous_clicked(); })));
    c.push_back(m_entry.signal_stop_search().connect(guarded([this] { on_entry_stop_search(); })));
    c.push_back(m_previous.signal_clicked().connect(guarded([this] { on_previous_clicked(); })));
    c.push_back(m_next.signal_clicked().connect(guarded([this] { on_next_clicked(); })));
    c.push_back(m_close.signal_clicked().connect(guarded([this] { on_close_clicked(); })));
    c.push_back(view.signal_matches_counted().connect(
        guarded([this](unsigned count) { on_view_matches_counted(count); })));
    c.push_back(
        view.signal_download_complete().connect(guarded([this] { on_view_download_complete(); })));

    // Shift+Enter goes back, as in other browsers' find bars.
    auto keys = Gtk::ShortcutController::create();
    keys->add_shortcut(Gtk::Shortcut::create(
        Gtk::ShortcutTrigger::parse_string("<Shift>Return"),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            guarded([this] { on_previous_clicked(); })();
            return true;
        })));
    add_controller(keys);
}

FindBar::~FindBar() {
    // The lambdas hold a bare this and the view outlives the bar, so a signal left connected would
    // call into a destroyed object.
    for (auto& c : m_connections) {
        c.disconnect();
    }
}

void FindBar::open() {
    set_visible(true);
    m_entry.grab_focus();
    m_entry.select_region(0, -1);
}

void FindBar::close() {
    // Closing a hidden bar does nothing, so it cannot pull the focus to the page from elsewhere.
    if (!get_visible()) {
        return;
    }
    m_view.find_finish();
    set_visible(false);
    m_view.widget().grab_focus();
}

void FindBar::on_entry_search_changed() {
    m_text = m_entry.get_text();
    search();
}

void FindBar::on_entry_activate() {
    on_next_clicked();
}

void FindBar::on_entry_stop_search() {
    close();
}

void FindBar::on_previous_clicked() {
    // Zero also covers a search the view has not yet answered, because search() clears the tally
    // first.
    if (m_matches.count == 0) {
        return;
    }
    m_view.find_previous();
    m_matches = previous_match(m_matches);
    show_matches();
}

void FindBar::on_next_clicked() {
    if (m_matches.count == 0) {
        return;
    }
    m_view.find_next();
    m_matches = next_match(m_matches);
    show_matches();
}

void FindBar::on_close_clicked() {
    close();
}

void FindBar::on_view_matches_counted(unsigned count) {
    if (m_text.empty()) {
        return;  // an answer for a search given up since
    }
    m_matches = matches_found(count);
    show_matches();
}

// A new page has other matches; the bar finds them while it is open.
void FindBar::on_view_download_complete() {
    // Closing leaves m_text as it was, so visibility is tested too; otherwise a load would start a
    // search behind a hidden bar.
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
    // The label is not redrawn here: it keeps the earlier text until the view's count arrives.
    m_view.find(m_text);
}

void FindBar::show_matches() {
    // The flag tells a search without matches from no search at all, as both have a count of zero.
    m_count.set_text(match_count_text(m_matches, !m_text.empty()));
    components::hide_from_assistive_technologies(m_count, m_count.get_text().empty());
}

}  // namespace tradewick
