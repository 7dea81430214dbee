#include "main_window/delayed_buttons.h"

#include <glibmm/main.h>

#include <utility>

namespace tradewick {

DelayedButtons::DelayedButtons(Gtk::Window& dialog, std::vector<Gtk::Widget*> buttons,
                               std::chrono::milliseconds delay)
    : m_dialog(dialog), m_delay(delay) {
    m_held.reserve(buttons.size());
    for (Gtk::Widget* button : buttons) {
        m_held.push_back({button, button->get_sensitive(), 0, {}});
    }
    for (Held& held : m_held) {
        held.changed = held.button->property_sensitive().signal_changed().connect(
            [this, &held] { on_sensitive_changed(held); });
    }
    hold();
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
    for (Held& held : m_held) {
        held.changed.disconnect();
    }
}

void DelayedButtons::hold() {
    m_holding = true;
    for (Held& held : m_held) {
        hold(held);
    }
}

// GTK may tell of the change only once the handler that made it has returned: each one of ours
// is counted, so that it is not taken for the dialog's.
void DelayedButtons::hold(Held& held) {
    if (held.button->get_sensitive()) {
        ++held.ours;
        held.button->set_sensitive(false);
    }
}

void DelayedButtons::release() {
    m_holding = false;
    for (Held& held : m_held) {
        if (held.wanted && !held.button->get_sensitive()) {
            ++held.ours;
            held.button->set_sensitive(true);
        }
    }
}

// The dialog changes a button during the wait: kept for later, and the button stays held.
void DelayedButtons::on_sensitive_changed(Held& held) {
    if (held.ours > 0) {
        --held.ours;
        return;
    }
    held.wanted = held.button->get_sensitive();
    if (m_holding) {
        hold(held);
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
    hold();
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
    release();
    return false;
}

}  // namespace tradewick
