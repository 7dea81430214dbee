#include "main_window/delayed_buttons.h"

#include <glibmm/main.h>

#include <utility>

namespace tradewick {

DelayedButtons::DelayedButtons(Gtk::Window& dialog, std::vector<Gtk::Widget*> buttons)
    : m_dialog(dialog), m_buttons(std::move(buttons)) {
    for (Gtk::Widget* button : m_buttons) {
        button->set_sensitive(false);
    }
    m_connections.push_back(dialog.signal_map_event().connect(
        [this](GdkEventAny*) {
            restart();
            return false;
        },
        false));
    m_connections.push_back(
        dialog.property_is_active().signal_changed().connect([this] { on_active_changed(); }));
}

DelayedButtons::~DelayedButtons() {
    m_timer.disconnect();
    for (auto& c : m_connections) {
        c.disconnect();
    }
}

// Made active again after another window stood over it: what the shopper clicks at may have
// changed under the pointer.
void DelayedButtons::on_active_changed() {
    if (!m_dialog.get_mapped()) {
        return;
    }
    if (!m_dialog.is_active()) {
        m_was_inactive = true;
    } else if (m_was_inactive) {
        m_was_inactive = false;
        restart();
    }
}

void DelayedButtons::restart() {
    m_delay.shown(ButtonDelay::Clock::now());
    for (Gtk::Widget* button : m_buttons) {
        button->set_sensitive(false);
    }
    m_timer.disconnect();
    m_timer = Glib::signal_timeout().connect(
        [this] { return on_timeout(); },
        static_cast<unsigned>(m_delay.remaining(ButtonDelay::Clock::now()).count()));
}

bool DelayedButtons::on_timeout() {
    const auto now = ButtonDelay::Clock::now();
    if (!m_delay.armed(now)) {
        m_timer = Glib::signal_timeout().connect(
            [this] { return on_timeout(); }, static_cast<unsigned>(m_delay.remaining(now).count()));
        return false;
    }
    for (Gtk::Widget* button : m_buttons) {
        button->set_sensitive(true);
    }
    return false;
}

}  // namespace tradewick
