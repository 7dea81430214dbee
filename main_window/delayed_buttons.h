// A dialog's buttons that act, kept from clicks until it has been on screen for a moment.
#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <vector>

#include "core/page_limits.h"

namespace tradewick {

/// Keeps `buttons` of `dialog` insensitive from now until the dialog has been shown for
/// ButtonDelay::delay, and again each time it is mapped or made active anew, so a click meant
/// for what was there before it answers nothing. The others (Cancel) take clicks at once.
class DelayedButtons {
  public:
    /// `dialog` and `buttons` must outlive this.
    DelayedButtons(Gtk::Window& dialog, std::vector<Gtk::Widget*> buttons);
    ~DelayedButtons();
    DelayedButtons(const DelayedButtons&) = delete;
    DelayedButtons& operator=(const DelayedButtons&) = delete;

  private:
    void restart();
    void on_active_changed();
    bool on_timeout();

    Gtk::Window& m_dialog;
    std::vector<Gtk::Widget*> m_buttons;
    ButtonDelay m_delay;
    bool m_was_inactive = false;  // since it was last shown
    std::vector<sigc::connection> m_connections;
    sigc::connection m_timer;
};

}  // namespace tradewick
