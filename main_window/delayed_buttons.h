// A dialog's buttons that act, kept from clicks until it has been on screen for a moment.
#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <chrono>
#include <vector>

#include "core/page_limits.h"

namespace tradewick {

/// Keeps `buttons` of `dialog` insensitive from now until the dialog has been shown for
/// `delay`, and again each time it is mapped or made active anew, so a click meant for what was
/// there before it answers nothing. The others (Cancel) take clicks at once. What the dialog
/// itself makes of a button meanwhile (a file chooser's Save follows its name field) is kept
/// and given to the button once the wait is over.
class DelayedButtons {
  public:
    /// `dialog` and `buttons` must outlive this.
    DelayedButtons(Gtk::Window& dialog, std::vector<Gtk::Widget*> buttons,
                   std::chrono::milliseconds delay);
    ~DelayedButtons();
    DelayedButtons(const DelayedButtons&) = delete;
    DelayedButtons& operator=(const DelayedButtons&) = delete;

  private:
    struct Held {
        Gtk::Widget* button;
        bool wanted;    // the sensitivity the dialog last gave it
        unsigned ours;  // changes of ours not yet told
        sigc::connection changed;
    };
    void hold();
    void hold(Held& held);
    void release();
    void on_sensitive_changed(Held& held);
    void restart();
    void on_active_changed();
    bool on_timeout();

    Gtk::Window& m_dialog;
    std::vector<Held> m_held;
    ButtonDelay m_delay;
    bool m_holding = false;       // the wait is on
    bool m_was_inactive = false;  // since it was last shown
    std::vector<sigc::connection> m_connections;
    sigc::connection m_timer;
};

}  // namespace tradewick
