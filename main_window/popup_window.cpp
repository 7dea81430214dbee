#include "main_window/popup_window.h"

#include "components/fatal_error.h"
#include "core/addresses.h"
#include "core/page_tools.h"

namespace tradewick {

using components::guarded;

namespace {

// The size of a popup whose page asks for none: a payment or sign-in form fits.
constexpr int default_width = 640;
constexpr int default_height = 560;

}  // namespace

PopupWindow::PopupWindow(components::WebView& opener, components::PopupEngine engine,
                         components::Skin& skin, const std::string& portal_base,
                         const std::string& help_page)
    : m_view(opener, engine),
      m_strip(m_view, portal_base, help_page,
              [this, start = start_page_address(portal_base)] { m_view.navigate(start); }) {
    skin.apply(*this);
    set_title("");
    set_default_size(default_width, default_height);
    set_icon_name("tradewick");
    // The page starts below the strip, which takes its own room while it shows; the notice
    // stands over the view's lower edge.
    m_column.pack_start(m_strip, false, false);
    m_column.pack_start(m_view.widget(), true, true);
    m_overlay.add(m_column);
    m_notice.set_halign(Gtk::ALIGN_END);
    m_notice.set_valign(Gtk::ALIGN_END);
    m_overlay.add_overlay(m_notice);
    add(m_overlay);
    m_overlay.show_all();  // the strip stays as the page has it; the notice until it has a message

    auto& c = m_connections;
    c.push_back(
        m_view.signal_ready_to_show().connect(guarded([this] { on_view_ready_to_show(); })));
    c.push_back(
        m_view.signal_close_requested().connect(guarded([this] { on_view_close_requested(); })));
    c.push_back(
        m_view.signal_title_changed().connect(guarded([this] { on_view_title_changed(); })));
    c.push_back(m_view.signal_full_screen_entered().connect(
        guarded([this] { m_notice.show_message(full_screen_notice); })));
    // Closing only hides it; its owner destroys it, outside the handler that closed it.
    c.push_back(signal_delete_event().connect(
        [this](GdkEventAny* event) { return on_window_delete(event); }));
    c.push_back(signal_hide().connect([this] { on_window_hidden(); }));
}

PopupWindow::~PopupWindow() {
    for (auto& c : m_connections) {
        c.disconnect();
    }
    remove();
    m_overlay.Gtk::Container::remove(m_notice);
    m_column.remove(m_strip);
    m_column.remove(m_view.widget());
    m_overlay.Gtk::Container::remove(m_column);
}

void PopupWindow::on_view_ready_to_show() {
    if (m_closed) {
        return;
    }
    const auto [width, height] = m_view.requested_window_size();
    // Both sides must be given: a request of 800 by 0 keeps the default 640 by 560.
    if (width > 0 && height > 0) {
        set_default_size(width, height);
    }
    m_shown = true;
    present();
}

void PopupWindow::on_view_close_requested() {
    dismiss();
}

void PopupWindow::dismiss() {
    if (m_shown) {
        hide();  // the hide handler does the rest
    } else {
        mark_closed();  // closed before it was ever shown
    }
}

void PopupWindow::on_view_title_changed() {
    set_title(m_view.location_name());
}

bool PopupWindow::on_window_delete(GdkEventAny*) {
    hide();
    return true;
}

void PopupWindow::on_window_hidden() {
    mark_closed();
}

void PopupWindow::mark_closed() {
    if (m_closed) {
        return;
    }
    // Set before stop() and the signal, so a nested call returns at the check above.
    m_closed = true;
    m_view.stop();
    m_signal_closed.emit();
}

}  // namespace tradewick
