// The find bar: a small row over the lower edge of the view that finds text in the page.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/searchentry.h>

#include <string>
#include <vector>

#include "components/web_view.h"
#include "core/page_tools.h"

namespace tradewick {

/// Finds the text typed into it in the page of `view`, marks every match and selects one;
/// Next and Previous (Enter and Shift+Enter) go round the matches, the count says where the
/// selection stands ("3 of 7", "No matches"), and Escape or Close hides the bar and gives the
/// focus back to the page. Hidden until opened. It has a window of its own, so it is drawn and
/// clicked over the page beneath.
class FindBar : public Gtk::EventBox {
  public:
    /// A hidden bar finding in `view`, which must outlive it.
    explicit FindBar(components::WebView& view);
    /// Disconnects from the view.
    ~FindBar() override;

    /// Shows the bar (or keeps it shown) and puts the focus in its text, all of it selected.
    void open();
    /// Hides the bar, takes the marks off the page and gives the page the focus.
    void close();
    /// What the count shows now.
    std::string count_text() const { return m_count.get_text(); }

  private:
    friend struct MainWindowTestAccess;

    bool on_entry_key_pressed(GdkEventKey* event);
    void on_entry_search_changed();
    void on_entry_activate();
    void on_entry_stop_search();
    void on_previous_clicked();
    void on_next_clicked();
    void on_close_clicked();
    void on_view_matches_counted(unsigned count);
    void on_view_download_complete();

    void search();
    void show_matches();

    components::WebView& m_view;
    std::string m_text;  // what is being found; empty: nothing
    FindMatches m_matches;
    std::vector<sigc::connection> m_connections;

    Gtk::Box m_row{Gtk::ORIENTATION_HORIZONTAL, 4};
    Gtk::SearchEntry m_entry;
    Gtk::Button m_previous;
    Gtk::Button m_next;
    Gtk::Label m_count;
    Gtk::Button m_close;
};

}  // namespace tradewick
