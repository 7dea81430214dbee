// A short message over the lower edge of the view, gone again after a few seconds.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <string>

namespace tradewick {

/// Tells the user something that needs no answer (a download saved or failed, a link no
/// program takes). Hidden until shown; each message replaces the last and hides itself after
/// a few seconds. It has a window of its own, so it is drawn over the page beneath, yet takes
/// no input: a click there reaches the page.
class Notice : public Gtk::EventBox {
  public:
    /// A hidden notice, drawn as the skin's panel.
    Notice();
    /// Stops its timer.
    ~Notice() override;

    /// Shows `text` for a few seconds; an empty text shows nothing.
    void show_message(const std::string& text);
    /// The message shown last (also once it has gone).
    std::string text() const { return m_label.get_text(); }

  protected:
    void on_realize() override;

  private:
    bool on_timer_timeout();

    sigc::connection m_timer;
    Gtk::Box m_row;
    Gtk::Label m_label;
};

}  // namespace tradewick
