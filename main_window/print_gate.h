// The print dialog's gate: one dialog of the window at a time, and no page printing in a loop.
#pragma once

#include <gtkmm/window.h>
#include <sigc++/trackable.h>

#include <chrono>
#include <functional>
#include <optional>

#include "components/web_view.h"

namespace tradewick {

/// Decides when the print dialog may open. The user's Print (Ctrl+P) opens it unless it is open
/// already; a page's own request (window.print()) opens it only while no save or print dialog of
/// the window is open, and not again within a short spell after the last one a page asked for
/// closed, so a page that prints in a loop gets one dialog.
class PrintGate : public sigc::trackable {
  public:
    /// `save_dialog_open` tells whether the window is asking where to save a download.
    explicit PrintGate(std::function<bool()> save_dialog_open);
    PrintGate(const PrintGate&) = delete;
    PrintGate& operator=(const PrintGate&) = delete;

    /// Puts the gate before every request of `view`'s pages to print. The gate must outlive
    /// the view, or the view must drop it (set_page_print_gate({})) first.
    void guard(components::WebView& view);
    /// The user's Print: opens the dialog for `view`'s page over `parent` and returns once it
    /// has closed; the keys pressed meanwhile open no second one.
    void print(components::WebView& view, Gtk::Window& parent);
    /// True while a print dialog is open.
    bool dialog_open() const { return m_printing; }

  private:
    bool on_view_print_wanted() const;
    void on_view_print_requested();
    void on_view_print_dialog_closed();

    std::function<bool()> m_save_dialog_open;
    bool m_printing = false;
    std::optional<std::chrono::steady_clock::time_point> m_last_page_dialog_closed;
};

}  // namespace tradewick
