// The main window's page tools beside the commands of its header: windows the page opens, links
// for other programs, downloads, zoom, find, print and the mouse's back and forward buttons.
// The side buttons run the Back and Forward commands, which switch the indicator on; no other
// tool touches the header, the indicator, the title or strCurrentURL.
#include <glibmm/main.h>

#include <algorithm>

#include "components/after_handler.h"
#include "components/fatal_error.h"
#include "core/addresses.h"
#include "core/page_tools.h"
#include "main_window/layout.h"
#include "main_window/main_window.h"
#include "main_window/popup_window.h"

namespace tradewick {

using components::guarded;

namespace {

// The mouse's side buttons, as X and GDK number them.
constexpr unsigned back_button = 8;
constexpr unsigned forward_button = 9;

// The height a bar needs, in twips: the theme decides it, not the design. A hidden bar is
// measured as it would be shown.
float height_needed(Gtk::EventBox& bar) {
    int minimum = 0, natural = 0;
    if (bar.get_visible()) {
        bar.get_preferred_height(minimum, natural);
    } else if (Gtk::Widget* row = bar.get_child()) {
        row->get_preferred_height(minimum, natural);
    }
    return static_cast<float>(natural) * twips_per_pixel;
}

}  // namespace

// Over the view, put in after it so their windows stand above the view's (the strip beside it,
// above); placed by the resize handler.
void MainWindow::build_page_tools() {
    m_client_area.put(m_find_bar, find_bar_rect(design::brwWebBrowser, height_needed(m_find_bar)));
    m_client_area.put(m_notice, notice_rect(design::brwWebBrowser, height_needed(m_notice), 0));
    m_client_area.put(m_origin_strip,
                      origin_strip_rect(design::brwWebBrowser, height_needed(m_origin_strip)));
}

void MainWindow::connect_page_tools() {
    auto& c = m_connections;
    brwWebBrowser.set_popup_factory(
        [this, windows = std::make_shared<OnePerAction>()](components::PopupEngine engine) {
            return open_popup(brwWebBrowser, engine, *windows);
        });
    c.push_back(brwWebBrowser.signal_external_link().connect(
        guarded([this](const std::string& uri) { m_link_question.ask(uri, *this); })));
    c.push_back(brwWebBrowser.signal_full_screen_entered().connect(
        guarded([this] { m_notice.show_message(full_screen_notice); })));
    c.push_back(brwWebBrowser.signal_file_transfer_started().connect(
        guarded([this](std::shared_ptr<components::Download> download) {
            on_view_file_transfer_started(std::move(download));
        })));
    // The page is still awaited; the shopper may wait on, or stop it (a checkout asked for
    // again could be paid twice).
    c.push_back(brwWebBrowser.signal_slow_answer().connect(guarded([this] {
        m_notice.show_message(
            "The portal is taking long to answer. The page shows once it "
            "comes; Stop ends the wait.");
    })));
    // One dialog at a time: a page's print waits for no save dialog, nor a download for the
    // print dialog; each is dropped while the other is open.
    m_print_gate.guard(brwWebBrowser);
    m_downloads.set_other_dialog_open([this] { return m_print_gate.dialog_open(); });
    c.push_back(m_find_bar.property_visible().signal_changed().connect(
        guarded([this] { place_page_tools(); })));
    c.push_back(m_origin_strip.property_visible().signal_changed().connect(
        guarded([this] { place_page_tools(); })));
    // A strip shown again is measured in the style it has then, which may come a moment later.
    c.push_back(
        m_origin_strip.signal_style_updated().connect(guarded([this] { place_page_tools(); })));

    // Ctrl+wheel zooms; a wheel without Ctrl scrolls the page as always. Before the page sees it.
    c.push_back(brwWebBrowser.widget().signal_scroll_event().connect(
        [this](GdkEventScroll* event) { return on_view_scroll(event); }, false));

    // The side buttons are claimed before the page or a control sees them, so a press is one
    // step, not two.
    m_mouse_buttons = Gtk::GestureMultiPress::create(*this);
    m_mouse_buttons->set_button(0);
    m_mouse_buttons->set_propagation_phase(Gtk::PHASE_CAPTURE);
    c.push_back(m_mouse_buttons->signal_pressed().connect(
        [this](int presses, double x, double y) { on_mouse_button_pressed(presses, x, y); }));
}

void MainWindow::place_page_tools() {
    // The strip takes its own room above the page while it shows, so no part of the page lies
    // under it; measured as it shows, at the height it then needs.
    const float strip_height = m_origin_strip.get_visible() ? height_needed(m_origin_strip) : 0;
    if (strip_height > 0) {
        m_client_area.set_rect(m_origin_strip, origin_strip_rect(m_view_slot, strip_height));
    }
    const TwipsRect view = view_below_strip(m_view_slot, strip_height);
    m_client_area.set_rect(brwWebBrowser.widget(), view);
    const float bar_height = height_needed(m_find_bar);
    m_client_area.set_rect(m_find_bar, find_bar_rect(view, bar_height));
    m_client_area.set_rect(m_notice, notice_rect(view, height_needed(m_notice),
                                                 m_find_bar.get_visible() ? bar_height : 0));
}

void MainWindow::close_page_tools() {
    m_mouse_buttons.reset();
    brwWebBrowser.set_popup_factory({});
    brwWebBrowser.set_page_print_gate({});
    for (const auto& popup : m_popups) {
        m_link_question.drop_over(*popup);
        m_downloads.forget(popup->web_view());
    }
    m_popups.clear();
}

components::WebView* MainWindow::open_popup(components::WebView& opener,
                                            components::PopupEngine engine, OnePerAction& windows) {
    // Called by the engine: nothing may be thrown through it.
    try {
        // A page that opens windows in a loop gets one for the shopper's click.
        if (!windows.take(opener.shopper_actions())) {
            m_notice.show_message(windows_refused_notice(windows.refused()));
            return nullptr;
        }
        return on_view_new_window(opener, engine);
    } catch (...) {
        components::report_failure(components::describe_current_exception());
        return nullptr;
    }
}

components::WebView* MainWindow::on_view_new_window(components::WebView& opener,
                                                    components::PopupEngine engine) {
    auto popup = std::make_unique<PopupWindow>(opener, engine, *sknMain, m_settings.portal_base,
                                               help_page_uri(m_settings.program_dir));
    components::WebView& view = popup->web_view();
    // Its pages may open windows of their own and hand links on as the main window's do. The
    // connections end with the popup's view, which goes before this window.
    view.set_popup_factory(
        [this, &view, windows = std::make_shared<OnePerAction>()](components::PopupEngine engine) {
            return open_popup(view, engine, *windows);
        });
    m_print_gate.guard(view);
    view.signal_external_link().connect(
        guarded([this, window = popup.get()](const std::string& uri) {
            m_link_question.ask(uri, *window);
        }));
    popup->signal_closed().connect(guarded([this] { on_popup_closed(); }));
    m_popups.push_back(std::move(popup));
    return &view;
}

// Destroyed once its own handlers have returned; tracked, so no call left waiting outlives this
// window.
void MainWindow::on_popup_closed() {
    components::after_this_handler(sigc::track_obj(
        [this] {
            for (const auto& popup : m_popups) {
                if (popup->closed()) {
                    // A question over a popup that has gone goes with it, unanswered.
                    m_link_question.drop_over(*popup);
                    m_downloads.forget(popup->web_view());
                }
            }
            std::erase_if(m_popups, [](const auto& popup) { return popup->closed(); });
        },
        *this));
}

void MainWindow::on_view_file_transfer_started(std::shared_ptr<components::Download> download) {
    // A link opened in a new window may lead straight to a file: the window stays empty, so
    // it goes, and the save dialog comes over this one.
    for (const auto& popup : m_popups) {
        if (&popup->web_view() == download->view() && !popup->web_view().has_shown_a_page()) {
            popup->dismiss();
        }
    }
    m_downloads.start(std::move(download));
}

bool MainWindow::on_view_scroll(GdkEventScroll* event) {
    if ((event->state & GDK_CONTROL_MASK) == 0) {
        return false;
    }
    double dy = 0;
    switch (event->direction) {
        case GDK_SCROLL_UP:
            dy = -1;
            break;
        case GDK_SCROLL_DOWN:
            dy = 1;
            break;
        case GDK_SCROLL_SMOOTH:
            dy = event->delta_y;
            break;
        default:
            return false;  // sideways
    }
    guarded([this, dy] { on_view_ctrl_scroll(dy); })();
    return true;
}

void MainWindow::on_view_ctrl_scroll(double dy) {
    for (int steps = wheel_zoom_steps(m_wheel_zoom, dy); steps != 0; steps += steps > 0 ? -1 : 1) {
        if (steps > 0) {
            on_zoom_in();
        } else {
            on_zoom_out();
        }
    }
}

void MainWindow::on_mouse_button_pressed(int, double, double) {
    const unsigned button = m_mouse_buttons->get_current_button();
    if (button == back_button || button == forward_button) {
        m_mouse_buttons->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
        on_mouse_side_button(button);
    }
}

void MainWindow::on_mouse_side_button(unsigned button) {
    if (button == back_button) {
        on_cmdBack_click();
    } else {
        on_cmdForward_click();
    }
}

void MainWindow::on_zoom_in() {
    brwWebBrowser.set_zoom_level(zoom_in_level(brwWebBrowser.zoom_level()));
}

void MainWindow::on_zoom_out() {
    brwWebBrowser.set_zoom_level(zoom_out_level(brwWebBrowser.zoom_level()));
}

void MainWindow::on_zoom_reset() {
    brwWebBrowser.set_zoom_level(default_zoom_level);
}

void MainWindow::on_find() {
    m_find_bar.open();
}

// Returns once the print dialog has closed; the keys pressed meanwhile open no second one.
void MainWindow::on_print() {
    m_print_gate.print(brwWebBrowser, *this);
}

}  // namespace tradewick
