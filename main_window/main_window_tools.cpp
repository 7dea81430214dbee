// The main window's page tools beside the commands of its header: windows the page opens, links
// for other programs, downloads, zoom, find, print and the mouse's back and forward buttons.
// The side buttons run the Back and Forward commands, which switch the indicator on; no other
// tool touches the header, the indicator, the title or strCurrentURL.
#include <gdkmm/applaunchcontext.h>
#include <giomm/appinfo.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/shortcutcontroller.h>

#include <algorithm>

#include "components/crisp_paintable.h"
#include "components/fatal_error.h"
#include "core/addresses.h"
#include "core/page_tools.h"
#include "core/web_rules.h"
#include "main_window/layout.h"
#include "main_window/main_window.h"
#include "main_window/popup_window.h"

namespace tradewick {

using components::guarded;

namespace {

// The mouse's side buttons, as X and GDK number them.
constexpr unsigned back_button = 8;
constexpr unsigned forward_button = 9;

// The longest program name the question shows whole.
constexpr std::size_t program_name_chars = 80;

// The height a bar needs, in twips: the theme decides it, not the design. A hidden widget
// measures nothing, so its children are measured, as the bar's row would.
float height_needed(Gtk::Widget& bar) {
    int height = 0;
    auto measure = [&height](Gtk::Widget& widget) {
        int minimum = 0, natural = 0, minimum_baseline = 0, natural_baseline = 0;
        widget.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, minimum_baseline,
                       natural_baseline);
        height = std::max(height, natural);
    };
    if (bar.get_visible()) {
        measure(bar);
    } else {
        for (auto* child = bar.get_first_child(); child; child = child->get_next_sibling()) {
            measure(*child);
        }
    }
    return static_cast<float>(height) * twips_per_pixel;
}

}  // namespace

// Over the view, put in after it so they are drawn on top; placed by the resize handler.
void MainWindow::build_page_tools() {
    m_client_area.put(m_find_bar, find_bar_rect(design::brwWebBrowser, height_needed(m_find_bar)));
    m_client_area.put(m_notice, notice_rect(design::brwWebBrowser, height_needed(m_notice), 0));
    m_client_area.put(m_origin_strip,
                      origin_strip_rect(design::brwWebBrowser, height_needed(m_origin_strip)));
}

void MainWindow::connect_page_tools() {
    auto& c = m_connections;
    brwWebBrowser.set_popup_factory([this] { return open_popup(brwWebBrowser); });
    c.push_back(brwWebBrowser.signal_external_link().connect(
        guarded([this](const std::string& uri) { on_view_external_link(uri, *this); })));
    c.push_back(brwWebBrowser.signal_file_transfer_started().connect(
        guarded([this](std::shared_ptr<components::Download> download) {
            on_view_file_transfer_started(std::move(download));
        })));
    // One dialog at a time: a page's print waits for no save dialog, nor a download for the
    // print dialog; each is dropped while the other is open.
    brwWebBrowser.set_page_print_gate([this] { return may_page_print(); });
    c.push_back(brwWebBrowser.signal_print_requested().connect(
        guarded([this] { on_page_print_requested(); })));
    c.push_back(brwWebBrowser.signal_print_dialog_closed().connect(
        guarded([this] { on_print_dialog_closed(); })));
    m_downloads.set_other_dialog_open([this] { return m_printing; });
    c.push_back(m_find_bar.property_visible().signal_changed().connect(
        guarded([this] { place_page_tools(); })));
    c.push_back(m_origin_strip.property_visible().signal_changed().connect(
        guarded([this] { place_page_tools(); })));
    c.push_back(
        property_scale_factor().signal_changed().connect(guarded([this] { on_scale_changed(); })));
    on_scale_changed();

    auto keys = Gtk::ShortcutController::create();
    keys->set_scope(Gtk::ShortcutScope::MANAGED);
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);  // before the page sees them
    auto add = [&](const char* trigger, std::function<void()> handler) {
        keys->add_shortcut(Gtk::Shortcut::create(
            Gtk::ShortcutTrigger::parse_string(trigger),
            Gtk::CallbackAction::create([handler](Gtk::Widget&, const Glib::VariantBase&) {
                handler();
                return true;
            })));
    };
    for (const char* trigger : {"<Control>plus", "<Control>equal", "<Control>KP_Add"}) {
        add(trigger, guarded([this] { on_zoom_in(); }));
    }
    for (const char* trigger : {"<Control>minus", "<Control>KP_Subtract"}) {
        add(trigger, guarded([this] { on_zoom_out(); }));
    }
    for (const char* trigger : {"<Control>0", "<Control>KP_0"}) {
        add(trigger, guarded([this] { on_zoom_reset(); }));
    }
    add("<Control>f", guarded([this] { on_find(); }));
    add("<Control>p", guarded([this] { on_print(); }));
    add_controller(keys);

    // Ctrl+wheel zooms; a wheel without Ctrl scrolls the page as always.
    auto wheel = Gtk::EventControllerScroll::create();
    wheel->set_flags(Gtk::EventControllerScroll::Flags::VERTICAL);
    wheel->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    c.push_back(wheel->signal_scroll().connect(
        [this, raw = wheel.get()](double, double dy) {
            if ((raw->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) !=
                Gdk::ModifierType::CONTROL_MASK) {
                return false;
            }
            guarded([this, dy] { on_view_ctrl_scroll(dy); })();
            return true;
        },
        false));
    brwWebBrowser.widget().add_controller(wheel);

    // Claimed before the page sees them, so a press is one step, not two.
    auto buttons = Gtk::GestureClick::create();
    buttons->set_button(0);
    buttons->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    c.push_back(buttons->signal_pressed().connect([this, raw = buttons.get()](int, double, double) {
        const unsigned button = raw->get_current_button();
        if (button == back_button || button == forward_button) {
            raw->set_state(Gtk::EventSequenceState::CLAIMED);
            on_mouse_side_button(button);
        }
    }));
    add_controller(buttons);
}

void MainWindow::place_page_tools() {
    const TwipsRect view = m_client_area.rect(brwWebBrowser.widget());
    const float bar_height = height_needed(m_find_bar);
    m_client_area.set_rect(m_find_bar, find_bar_rect(view, bar_height));
    m_client_area.set_rect(m_notice, notice_rect(view, height_needed(m_notice),
                                                 m_find_bar.get_visible() ? bar_height : 0));
    m_client_area.set_rect(m_origin_strip, origin_strip_rect(view, height_needed(m_origin_strip)));
}

void MainWindow::close_page_tools() {
    // Not from inside its own handler: it may go at once.
    m_link_question_answer.disconnect();
    m_link_question.reset();
    brwWebBrowser.set_popup_factory({});
    brwWebBrowser.set_page_print_gate({});
    m_popups.clear();
}

components::WebView* MainWindow::open_popup(components::WebView& opener) {
    // Called by the engine: nothing may be thrown through it.
    try {
        return on_view_new_window(opener);
    } catch (...) {
        components::report_failure(components::describe_current_exception());
        return nullptr;
    }
}

components::WebView* MainWindow::on_view_new_window(components::WebView& opener) {
    auto popup = std::make_unique<PopupWindow>(opener, *sknMain, m_settings.portal_base,
                                               help_page_uri(m_settings.program_dir));
    components::WebView& view = popup->web_view();
    // Its pages may open windows of their own and hand links on as the main window's do. The
    // connections end with the popup's view, which goes before this window.
    view.set_popup_factory([this, &view] { return open_popup(view); });
    view.set_page_print_gate([this] { return may_page_print(); });
    view.signal_print_requested().connect(guarded([this] { on_page_print_requested(); }));
    view.signal_print_dialog_closed().connect(guarded([this] { on_print_dialog_closed(); }));
    view.signal_external_link().connect(
        guarded([this, window = popup.get()](const std::string& uri) {
            on_view_external_link(uri, *window);
        }));
    popup->signal_closed().connect(guarded([this] { on_popup_closed(); }));
    m_popups.push_back(std::move(popup));
    return &view;
}

// Destroyed once its own handlers have returned; tracked, so no idle call outlives this window.
void MainWindow::on_popup_closed() {
    Glib::signal_idle().connect_once(sigc::track_object(
        [this] {
            // A question over a popup that has gone goes with it, unanswered.
            for (const auto& popup : m_popups) {
                if (popup->closed() && m_link_question_over == popup.get()) {
                    drop_link_question();
                }
            }
            std::erase_if(m_popups, [](const auto& popup) { return popup->closed(); });
        },
        *this));
}

// Nothing starts before the user has seen which program takes the address, and said so.
void MainWindow::on_view_external_link(const std::string& uri, Gtk::Window& over) {
    if (m_link_question) {
        return;  // one question at a time; the page asked again while it was open
    }
    const std::string scheme = components::uri_scheme(uri);
    const auto program = Gio::AppInfo::get_default_for_uri_scheme(scheme);
    if (!program) {
        m_notice.show_message(no_handler_notice(scheme));
        return;
    }
    // Plain text, not markup: the address is the page's and the name the desktop's.
    m_link_question = std::make_unique<Gtk::MessageDialog>(
        over, external_link_question(display_text(program->get_display_name(), program_name_chars)),
        false, Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE, true);
    m_link_question->set_secondary_text(display_text(uri, shown_address_chars), false);
    m_link_question->set_title("Open Another Program");
    m_link_question->add_button("_Cancel", Gtk::ResponseType::CANCEL);
    m_link_question->add_button("_Open", Gtk::ResponseType::ACCEPT);
    // Enter and a stray key press answer no.
    m_link_question->set_default_response(Gtk::ResponseType::CANCEL);
    if (auto* cancel = m_link_question->get_widget_for_response(Gtk::ResponseType::CANCEL)) {
        m_link_question->set_focus(*cancel);
    }
    m_link_question_uri = uri;
    m_link_question_over = &over;
    m_link_question_answer = m_link_question->signal_response().connect(
        guarded([this](int response) { on_link_question_answered(response); }));
    m_link_question->show();
}

void MainWindow::on_link_question_answered(int response) {
    const std::string uri = m_link_question_uri;
    drop_link_question();
    if (response != Gtk::ResponseType::ACCEPT) {
        return;
    }
    try {
        // Taken from GDK directly: gdkmm's get_app_launch_context() adds a reference of its
        // own that nothing gives back, so every context it returned stayed alive.
        Gio::AppInfo::launch_default_for_uri(
            uri, Glib::wrap(gdk_display_get_app_launch_context(get_display()->gobj())));
    } catch (const Glib::Error&) {
        m_notice.show_message(no_handler_notice(components::uri_scheme(uri)));
    }
}

// Closes the question unanswered; the dialog itself goes once the handler running now, maybe
// its own, has returned.
void MainWindow::drop_link_question() {
    m_link_question_answer.disconnect();
    m_link_question_over = nullptr;
    m_link_question_uri.clear();
    if (m_link_question) {
        m_link_question->hide();
        Glib::signal_idle().connect_once(
            [dialog = std::shared_ptr<Gtk::MessageDialog>(std::move(m_link_question))] {});
    }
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

void MainWindow::on_view_ctrl_scroll(double dy) {
    for (int steps = wheel_zoom_steps(m_wheel_zoom, dy); steps != 0; steps += steps > 0 ? -1 : 1) {
        if (steps > 0) {
            on_zoom_in();
        } else {
            on_zoom_out();
        }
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
    if (m_printing) {
        return;
    }
    m_printing = true;
    try {
        brwWebBrowser.print(*this);
    } catch (...) {
        m_printing = false;
        throw;
    }
    m_printing = false;
}

// A page asks again at once when it prints in a loop: it gets one dialog.
bool MainWindow::may_page_print() const {
    return page_print_allowed(m_printing || m_downloads.asking(), m_last_print_closed,
                              std::chrono::steady_clock::now());
}

void MainWindow::on_page_print_requested() {
    m_printing = true;
}

// Only a page's own dialog starts the quiet spell: Ctrl+P is the user's, never a loop's.
void MainWindow::on_print_dialog_closed() {
    m_printing = false;
    m_last_print_closed = std::chrono::steady_clock::now();
}

// The logos are small pixel pictures: on a HiDPI screen they are drawn in whole pixel blocks.
void MainWindow::on_scale_changed() {
    components::set_crisp_scale(picLogo1.get_paintable(), get_scale_factor());
    if (picLogo2.get_paintable() != picLogo1.get_paintable()) {
        components::set_crisp_scale(picLogo2.get_paintable(), get_scale_factor());
    }
}

}  // namespace tradewick
