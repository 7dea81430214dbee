// The question asked before a link of the page goes to another program.
#pragma once

#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <chrono>
#include <memory>
#include <string>

#include "main_window/delayed_buttons.h"
#include "main_window/notice.h"

namespace tradewick {

/// Nothing starts before the user has seen which program takes the address, and said so. One
/// question at a time: a link asked for while one is open is dropped. When no program takes
/// the link's scheme, or the program cannot be started, the notice says so. The question is
/// modal over its window, yet closing that window closes the question with it unanswered. Open
/// takes no click until the question has been shown for a moment; Cancel has the focus.
class LinkQuestion {
  public:
    /// Questions whose outcome is told in `notice`, which must outlive this.
    explicit LinkQuestion(Notice& notice);
    /// Closes an open question unanswered.
    ~LinkQuestion();
    LinkQuestion(const LinkQuestion&) = delete;
    LinkQuestion& operator=(const LinkQuestion&) = delete;

    /// Asks, over `over`, whether `uri` may go to the desktop's program for its scheme; Open
    /// hands it on, anything else drops it. `over` must outlive the question (drop_over()).
    void ask(const std::string& uri, Gtk::Window& over);
    /// Closes the question unanswered if it stands over `window`, which is going.
    void drop_over(const Gtk::Window& window);
    /// True while a question is open.
    bool is_open() const { return m_dialog != nullptr; }
    /// How long Open takes no click, from the next question on (tests make it longer than
    /// anything a busy machine takes to show one).
    void set_button_delay(std::chrono::milliseconds delay) { m_button_delay = delay; }

  private:
    void on_dialog_response(int response);
    void drop();

    Notice& m_notice;
    std::unique_ptr<Gtk::MessageDialog> m_dialog;
    std::unique_ptr<DelayedButtons> m_delayed;
    sigc::connection m_answer;
    Gtk::Window* m_over = nullptr;
    std::string m_uri;
    std::chrono::milliseconds m_button_delay = ButtonDelay::usual_delay;
};

}  // namespace tradewick
