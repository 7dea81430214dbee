/*
 * Decides whether a print dialog may open and tracks one that is open. The user's print() and the
 * page's own requests, which arrive through the view's signals, share one flag, so each keeps the
 * other out. The page's route also depends on the save dialog and on when the last page dialog
 * closed.
 */
#include "main_window/print_gate.h"

#include <utility>

#include "components/fatal_error.h"
#include "core/page_tools.h"

namespace tradewick {

using components::guarded;

PrintGate::PrintGate(std::function<bool()> save_dialog_open)
    : m_save_dialog_open(std::move(save_dialog_open)) {}

void PrintGate::guard(components::WebView& view) {
    view.set_page_print_gate([this] { return on_view_print_wanted(); });
    // Tracked: they end with the gate, whichever goes first.
    view.signal_print_requested().connect(
        sigc::track_obj(guarded([this] { on_view_print_requested(); }), *this));
    view.signal_print_dialog_closed().connect(
        sigc::track_obj(guarded([this] { on_view_print_dialog_closed(); }), *this));
}

void PrintGate::print(components::WebView& view, Gtk::Window& parent) {
    if (m_printing) {
        return;
    }
    // Raised before the call, because key presses are still handled while the dialog is open and
    // can lead back in here.
    m_printing = true;
    try {
        view.print(parent);
    } catch (...) {
        // Without this a failed print would leave the flag up and block later ones.
        m_printing = false;
        throw;
    }
    m_printing = false;
}

bool PrintGate::on_view_print_wanted() const {
    const bool dialog_open = m_printing || (m_save_dialog_open && m_save_dialog_open());
    return page_print_allowed(dialog_open, m_last_page_dialog_closed,
                              std::chrono::steady_clock::now());
}

void PrintGate::on_view_print_requested() {
    m_printing = true;
}

// Only a page's own dialog starts the quiet spell: Ctrl+P is the user's, never a loop's.
void PrintGate::on_view_print_dialog_closed() {
    m_printing = false;
    m_last_page_dialog_closed = std::chrono::steady_clock::now();
}

}  // namespace tradewick
