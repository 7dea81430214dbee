#include "main_window/loading_indicator.h"

#include <glibmm/main.h>

#include "components/fatal_error.h"

namespace tradewick {

namespace {
constexpr unsigned timer_interval_ms = 5;
// Ticks give way to drawing. On a slow machine a tick is due again by the time a turn of the
// main loop ends; at the default priority it then came before drawing on every turn, and no
// window, a question to the shopper included, was drawn while the logos rolled.
constexpr int timer_priority = GDK_PRIORITY_REDRAW + 1;
}  // namespace

LoadingIndicator::LoadingIndicator(Gtk::Window& window, components::WebView& view,
                                   components::TwipsLayout& frame, Gtk::Widget& logo1,
                                   Gtk::Widget& logo2)
    : m_window(window), m_view(view), m_frame(frame), m_logo1(logo1), m_logo2(logo2) {
    m_window.set_title("");
}

LoadingIndicator::~LoadingIndicator() {
    timTimer.disconnect();
}

void LoadingIndicator::switch_on() {
    set_timer_enabled(true);
}

void LoadingIndicator::before_navigate2() {
    set_timer_enabled(true);
}

void LoadingIndicator::download_complete() {
    try {
        m_window.set_title(m_view.location_name());
    } catch (...) {
    }
    try {
        set_logo_tops(rest_logo_tops);
    } catch (...) {
    }
}

void LoadingIndicator::title_changed() {
    // While the timer runs, the title belongs to the ticks, and a late page name must not replace
    // "Reading page...".
    if (!timTimer.connected()) {
        m_window.set_title(m_view.location_name());
    }
}

bool LoadingIndicator::on_timTimer_timer() {
    try {
        const TickResult r = indicator_tick(m_view.busy(), logo_tops());
        // "Reading page..." goes up before the logos move, the page's name once the timer is off.
        if (r.title == TitleSource::reading_page) {
            // Rewriting an unchanged title would cost a window-manager repaint on every tick.
            if (m_window.get_title() != reading_page_title) {
                m_window.set_title(reading_page_title);
            }
        }
        set_logo_tops(r.tops);
        set_timer_enabled(r.timer_enabled);
        if (r.title == TitleSource::location_name) {
            m_window.set_title(m_view.location_name());
        }
    } catch (...) {
        // Stopping here means a lasting failure is reported once, not on every 5 ms tick; the next
        // command or navigation starts the timer again.
        components::report_failure(components::describe_current_exception());
        timTimer.disconnect();
    }
    // False once the timer was switched off above, which makes GLib drop the timeout.
    return timTimer.connected();
}

void LoadingIndicator::set_timer_enabled(bool enabled) {
    if (enabled && !timTimer.connected()) {
        timTimer = Glib::signal_timeout().connect(
            sigc::mem_fun(*this, &LoadingIndicator::on_timTimer_timer), timer_interval_ms,
            timer_priority);
    } else if (!enabled) {
        timTimer.disconnect();
    }
}

LogoTops LoadingIndicator::logo_tops() const {
    return {m_frame.rect(m_logo1).top, m_frame.rect(m_logo2).top};
}

// Logo 2 first, as the tick's rule writes them.
void LoadingIndicator::set_logo_tops(LogoTops tops) {
    // Read back whole and changed only in top, because the window's resize handler sets left on
    // the same rectangles.
    auto logo2 = m_frame.rect(m_logo2);
    logo2.top = tops.logo2;
    m_frame.set_rect(m_logo2, logo2);
    auto logo1 = m_frame.rect(m_logo1);
    logo1.top = tops.logo1;
    m_frame.set_rect(m_logo1, logo1);
}

}  // namespace tradewick
