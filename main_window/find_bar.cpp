/*
 * Turns the row's text into a search in the view and shows where the selection stands. A changed
 * entry goes through m_text to search(), and the view answers through its count signal, which
 * fills m_matches and the label. Stepping moves the view's selection and m_matches together, so
 * the two must change in the same handler. A finished page load runs the search again.
 */
#include "main_window/find_bar.h"

#include <gdk/gdkkeysyms.h>

#include "components/accessibility.h"
#include "components/fatal_error.h"
#include "components/focus_cue.h"
#include "components/skin.h"

namespace tradewick {

using components::guarded;

namespace {
constexpr const char* find_prompt = "Find in page";
}  // namespace

FindBar::FindBar(components::WebView& view) : m_view(view) {
    // Drawn as the skin's panel, like the header, so it stands out from the page beneath.
    get_style_context()->add_class(skin_header_class);
    set_no_show_all(true);  // the window's show_all() leaves it hidden until opened
    m_entry.set_hexpand(true);
    components::draw_text_focus_rectangle(m_entry);  // as the header's controls show theirs
    m_entry.set_placeholder_text(find_prompt);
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
    // Room for 11 characters, so the buttons stay put while the count changes: "3 of 7" takes 6,
    // "No matches" 10.
    m_count.set_width_chars(11);
    m_count.set_xalign(0.5f);
    components::hide_from_assistive_technologies(m_count);  // until it counts something
    m_row.pack_start(m_entry, true, true);
    m_row.pack_start(m_previous, false, false);
    m_row.pack_start(m_next, false, false);
    m_row.pack_start(m_count, false, false);
    m_row.pack_start(m_close, false, false);
    add(m_row);
    // The children are shown here once, so open() need only make the bar itself visible.
    m_row.show_all();

    auto& c = m_connections;
    // Before the entry's own handler, which would take Shift+Enter for a plain Enter.
    c.push_back(m_entry.signal_key_press_event().connect(
        [this](GdkEventKey* event) { return on_entry_key_pressed(event); }, false));
    // GtkSearchEntry holds this signal back briefly while typing goes on, so m_text can trail the
    // entry.
    c.push_back(
        m_entry.signal_search_changed().connect(guarded([this] { on_entry_search_changed(); })));
    c.push_back(m_entry.signal_activate().connect(guarded([this] { on_entry_activate(); })));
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
}

FindBar::~FindBar() {
    // The handlers hold a bare this and the view outlives the bar, so a connection left would call
    // into a destroyed object.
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
    // Closing a hidden bar must not pull the focus to the page.
    if (!get_visible()) {
        return;
    }
    m_view.find_finish();
    set_visible(false);
    m_view.widget().grab_focus();
}

// Shift+Enter goes back, as in other browsers' find bars.
bool FindBar::on_entry_key_pressed(GdkEventKey* event) {
    // Leaves out Caps Lock and Num Lock, so Shift+Enter works with either on, while
    // Ctrl+Shift+Enter does not match.
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                       event->keyval == GDK_KEY_ISO_Enter;
    if (!enter || modifiers != GDK_SHIFT_MASK) {
        return false;
    }
    guarded([this] { on_previous_clicked(); })();
    // Ends the key press here, or the entry would activate too and step forward again.
    return true;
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
    // Also holds between a new search and its count, since search() resets m_matches.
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
    // A hidden bar keeps its text, but must not put marks on a new page.
    if (get_visible() && !m_text.empty()) {
        search();
    }
}

void FindBar::search() {
    // Reset before the view is asked, so an answer is never wiped and no step uses the old page's
    // or text's position.
    m_matches = {};
    if (m_text.empty()) {
        m_view.find_finish();
        show_matches();
        return;
    }
    m_view.find(m_text);
}

void FindBar::show_matches() {
    // The flag tells a search that found nothing from no search at all, as both have a count of 0.
    m_count.set_text(match_count_text(m_matches, !m_text.empty()));
    components::hide_from_assistive_technologies(m_count, m_count.get_text().empty());
}

}  // namespace tradewick
