#include "main_window/main_window.h"

#include <gdkmm/texture.h>
#include <gdkmm/toplevel.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/shortcutcontroller.h>

#include "about_window/about_window.h"
#include "components/crisp_paintable.h"
#include "components/fatal_error.h"
#include "components/mnemonic.h"
#include "components/text_list_model.h"
#include "main_window/addresses.h"
#include "main_window/category_file.h"
#include "main_window/layout.h"
#include "main_window/popup_window.h"
#include "main_window/resize_rule.h"

namespace tradewick {

using components::guarded;

namespace {

constexpr const char* skin_resource = "/org/tradewick/skin/standard.skin";
constexpr const char* logo_resource = "/org/tradewick/images/logo.gif";
constexpr const char* icon_resource_path = "/org/tradewick/icons";
constexpr unsigned timer_interval_ms = 5;

void set_mnemonic_caption(Gtk::Button& button, const char* caption) {
    button.set_label(components::caption_to_mnemonic(caption));
    button.set_use_underline(true);
}

// GTK draws a picker entry whole, and fails to ("out of memory") once it is some thousands of
// characters wide; longer entries are shown cut short.
constexpr std::size_t picker_max_chars = 1000;

// Whether an entry cannot be shown as it is (picker_text).
bool needs_picker_text(const std::string& entry) {
    return entry.size() > picker_max_chars || entry.find('\0') != std::string::npos;
}

// The picker's text for such an entry: the string list takes C strings, so a NUL is shown as
// U+2400; past picker_max_chars characters an ellipsis ends it.
std::string picker_text(const std::string& entry) {
    std::string out;
    std::size_t chars = 0;
    for (const char c : entry) {
        const bool starts_char = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts_char && chars++ == picker_max_chars) {
            out += "\u2026";
            break;
        }
        out += c == '\0' ? std::string_view("\u2400") : std::string_view(&c, 1);
    }
    return out;
}

}  // namespace

MainWindow::MainWindow(MainWindowSettings settings) : m_settings(std::move(settings)) {
    build_controls();
    on_frmMain_load();
    connect_handlers();
    install_shortcuts();
    maximize();
}

MainWindow::~MainWindow() {
    close_page_tools();
    // Nothing may call back into a window that is going away.
    timTimer.disconnect();
    for (auto& c : m_connections) {
        c.disconnect();
    }
    m_about.reset();
}

// The window and its controls as designed: what exists before the load handler runs.
void MainWindow::build_controls() {
    set_title("");
    set_default_size(static_cast<int>(design::client_width / twips_per_pixel),
                     static_cast<int>(design::client_height / twips_per_pixel));
    Gtk::IconTheme::get_for_display(get_display())->add_resource_path(icon_resource_path);
    set_icon_name("tradewick");

    sknMain = components::Skin::from_resource(skin_resource);

    set_mnemonic_caption(cmdBack, "&Back");
    set_mnemonic_caption(cmdForward, "&Forward");
    set_mnemonic_caption(cmdRefresh, "&Refresh");
    set_mnemonic_caption(cmdStop, "&Stop");
    set_mnemonic_caption(cmdHome, "&Home");
    set_mnemonic_caption(mnuAbout, "&About");
    set_mnemonic_caption(mnuHelp, "Hel&p");
    SkinLabel1.set_caption_with_mnemonic("Select &Category");
    SkinLabel1.set_font("MS Sans Serif", 8.25, 400);
    SkinLabel1.set_mnemonic_widget(cboCat);

    m_categories = components::make_text_list_model();
    cboCat.set_model(m_categories);
    cboCat.set_selected(GTK_INVALID_LIST_POSITION);
    cboCat.set_tooltip_text("Shopping category");

    auto logo = components::make_crisp_paintable(Gdk::Texture::create_from_resource(logo_resource));
    for (auto* pic : {&picLogo1, &picLogo2}) {
        pic->set_paintable(logo);
        pic->set_can_shrink(false);
        pic->set_can_focus(false);
        pic->add_css_class("tw-picture");
    }

    // Tab order is the order the controls are put in.
    fraBrowser.add_css_class(components::skin_header_class);
    // The logos move inside the frame many times a second; a panel picture made once for the
    // frame's size costs a plain copy per frame where the style sheet's stretched image would
    // be scaled anew each time.
    fraBrowser.add_css_class(components::skin_drawn_panel_class);
    fraBrowser.set_backdrop([this](int width, int height, int scale) {
        return sknMain->panel_texture(width, height, scale);
    });
    fraBrowser.set_overflow(Gtk::Overflow::HIDDEN);
    fraBrowser.put(cmdBack, design::cmdBack);
    fraBrowser.put(cmdForward, design::cmdForward);
    fraBrowser.put(cmdRefresh, design::cmdRefresh);
    fraBrowser.put(cmdStop, design::cmdStop);
    fraBrowser.put(cmdHome, design::cmdHome);
    fraBrowser.put(SkinLabel1, design::SkinLabel1);
    fraBrowser.put(cboCat, design::cboCat);
    fraBrowser.put(mnuAbout, design::mnuAbout);
    fraBrowser.put(mnuHelp, design::mnuHelp);
    fraBrowser.put(picLogo1, design::picLogo1);
    fraBrowser.put(picLogo2, design::picLogo2);

    m_client_area.set_overflow(Gtk::Overflow::HIDDEN);
    m_client_area.put(fraBrowser, design::fraBrowser);
    m_client_area.put(brwWebBrowser.widget(), design::brwWebBrowser);
    build_page_tools();
    set_child(m_client_area);
}

void MainWindow::connect_handlers() {
    auto& c = m_connections;
    c.push_back(cboCat.property_selected().signal_changed().connect(
        guarded([this] { on_cboCat_click(); })));
    c.push_back(cmdBack.signal_clicked().connect([this] { on_cmdBack_click(); }));
    c.push_back(cmdForward.signal_clicked().connect([this] { on_cmdForward_click(); }));
    c.push_back(cmdRefresh.signal_clicked().connect(guarded([this] { on_cmdRefresh_click(); })));
    c.push_back(cmdStop.signal_clicked().connect(guarded([this] { on_cmdStop_click(); })));
    c.push_back(cmdHome.signal_clicked().connect(guarded([this] { on_cmdHome_click(); })));
    c.push_back(mnuHelp.signal_clicked().connect(guarded([this] { on_mnuHelp_click(); })));
    c.push_back(mnuAbout.signal_clicked().connect(guarded([this] { on_mnuAbout_click(); })));
    c.push_back(brwWebBrowser.signal_before_navigate2().connect(
        guarded([this] { on_brwWebBrowser_before_navigate2(); })));
    c.push_back(brwWebBrowser.signal_download_complete().connect(
        [this] { on_brwWebBrowser_download_complete(); }));
    c.push_back(brwWebBrowser.signal_title_changed().connect(
        guarded([this] { on_brwWebBrowser_title_changed(); })));
    c.push_back(m_client_area.signal_size_changed().connect(
        guarded([this](int, int) { on_frmMain_resize(); })));
    c.push_back(signal_realize().connect([this] {
        auto toplevel = std::dynamic_pointer_cast<Gdk::Toplevel>(get_surface());
        if (toplevel) {
            m_connections.push_back(toplevel->property_state().signal_changed().connect(
                guarded([this] { on_surface_state_changed(); })));
        }
    }));
    connect_page_tools();
}

// The usual browser keys, each running the same handler as its button.
void MainWindow::install_shortcuts() {
    auto controller = Gtk::ShortcutController::create();
    controller->set_scope(Gtk::ShortcutScope::MANAGED);
    // Before the page sees them: the page takes keys such as Alt+Left for itself.
    controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto add = [&](const char* trigger, std::function<bool()> action) {
        controller->add_shortcut(Gtk::Shortcut::create(
            Gtk::ShortcutTrigger::parse_string(trigger),
            Gtk::CallbackAction::create(
                [action](Gtk::Widget&, const Glib::VariantBase&) { return action(); })));
    };
    auto run = [](auto handler) {
        return [handler]() {
            handler();
            return true;
        };
    };
    add("<Alt>Left", run([this] { on_cmdBack_click(); }));
    add("<Alt>Right", run([this] { on_cmdForward_click(); }));
    add("F5", run(guarded([this] { on_cmdRefresh_click(); })));
    add("<Control>r", run(guarded([this] { on_cmdRefresh_click(); })));
    add("<Alt>Home", run(guarded([this] { on_cmdHome_click(); })));
    add("F1", run(guarded([this] { on_mnuHelp_click(); })));
    // Escape belongs to the page unless something is loading.
    add("Escape", [this] {
        if (!brwWebBrowser.busy()) {
            return false;
        }
        guarded([this] { on_cmdStop_click(); })();
        return true;
    });
    add_controller(controller);
}

void MainWindow::on_frmMain_load() {
    sknMain->apply(*this);

    m_entries = load_category_file(program_file(m_settings.program_dir, "twk.cat"));
    // The picker may show an entry otherwise (picker_text); the category command reads
    // m_entries, the text as read. The model makes the picker's items only as they are shown,
    // and tells the picker of the whole file in one change.
    std::vector<std::string> shown;
    shown.reserve(m_entries.size());
    for (const auto& entry : m_entries) {
        shown.push_back(needs_picker_text(entry) ? picker_text(entry) : entry);
    }
    components::set_texts(m_categories, std::move(shown));
    // The picker picks its first entry when entries arrive; no category is picked at start.
    cboCat.set_selected(GTK_INVALID_LIST_POSITION);

    set_timer_enabled(true);
    brwWebBrowser.navigate(start_page_address(m_settings.portal_base));
}

void MainWindow::on_frmMain_resize() {
    const float w = static_cast<float>(m_client_area.get_width()) * twips_per_pixel;
    const float h = static_cast<float>(m_client_area.get_height()) * twips_per_pixel;
    const auto result = apply_resize_rule(w, h, is_minimized());
    if (!result) {
        return;
    }
    auto view = m_client_area.rect(brwWebBrowser.widget());
    view.width = result->browser_width;
    view.height = result->browser_height;
    m_client_area.set_rect(brwWebBrowser.widget(), view);
    place_page_tools();

    auto frame = m_client_area.rect(fraBrowser);
    frame.width = result->frame_width;
    m_client_area.set_rect(fraBrowser, frame);

    auto logo1 = fraBrowser.rect(picLogo1);
    logo1.left = result->logo1_left;
    fraBrowser.set_rect(picLogo1, logo1);
    auto logo2 = fraBrowser.rect(picLogo2);
    logo2.left = result->logo2_left;
    fraBrowser.set_rect(picLogo2, logo2);
}

void MainWindow::on_surface_state_changed() {
    on_frmMain_resize();
}

void MainWindow::on_cboCat_click() {
    const guint picked = cboCat.get_selected();
    const std::string text = picked < m_entries.size() ? m_entries[picked] : std::string();
    strCurrentURL = category_page_address(m_settings.portal_base, text);
    set_timer_enabled(true);
    brwWebBrowser.navigate(strCurrentURL);
}

void MainWindow::on_cmdBack_click() {
    try {
        set_timer_enabled(true);
    } catch (...) {
    }
    try {
        brwWebBrowser.go_back();
    } catch (...) {
    }
}

void MainWindow::on_cmdForward_click() {
    try {
        set_timer_enabled(true);
    } catch (...) {
    }
    try {
        brwWebBrowser.go_forward();
    } catch (...) {
    }
}

void MainWindow::on_cmdRefresh_click() {
    set_timer_enabled(true);
    brwWebBrowser.refresh();
}

void MainWindow::on_cmdStop_click() {
    // On, not off: the next tick finds the view idle and brings the indicator to rest.
    set_timer_enabled(true);
    brwWebBrowser.stop();
}

void MainWindow::on_cmdHome_click() {
    strCurrentURL = start_page_address(m_settings.portal_base);
    brwWebBrowser.navigate(strCurrentURL);
}

void MainWindow::on_mnuHelp_click() {
    strCurrentURL = help_page_uri(m_settings.program_dir);
    brwWebBrowser.navigate(strCurrentURL);
}

// GTK 4 cannot wait here until the window has closed; being modal, it keeps all input from
// this window meanwhile, so returning at once looks the same to the user.
void MainWindow::on_mnuAbout_click() {
    if (m_about && !m_about->get_visible()) {
        m_about.reset();  // closed already, only its destruction was still to come
    }
    if (!m_about) {
        m_about = std::make_unique<AboutWindow>(*this);
        // Destroyed once it has closed (not inside its own handlers), so the next opening
        // starts afresh. Tracked, so no idle call outlives this window.
        m_about->signal_hide().connect(sigc::track_object(
            [this] {
                Glib::signal_idle().connect_once(sigc::track_object(
                    [this] {
                        if (m_about && !m_about->get_visible()) {
                            m_about.reset();
                        }
                    },
                    *this));
            },
            *this));
    }
    m_about->present();
}

bool MainWindow::on_timTimer_timer() {
    try {
        const TickResult r = indicator_tick(brwWebBrowser.busy(), logo_tops());
        if (r.title == TitleSource::reading_page) {
            // Rewriting an unchanged title would cost a window-manager repaint on every tick.
            if (get_title() != reading_page_title) {
                set_title(reading_page_title);
            }
            set_logo_tops(r.tops);
        } else {
            set_logo_tops(r.tops);
            set_timer_enabled(false);
            set_title(brwWebBrowser.location_name());
        }
    } catch (...) {
        components::report_failure(components::describe_current_exception());
        timTimer.disconnect();
    }
    return timTimer.connected();
}

void MainWindow::on_brwWebBrowser_before_navigate2() {
    set_timer_enabled(true);
}

void MainWindow::on_brwWebBrowser_download_complete() {
    try {
        set_title(brwWebBrowser.location_name());
    } catch (...) {
    }
    try {
        set_logo_tops(rest_logo_tops);
    } catch (...) {
    }
}

// Some pages name themselves only after their load has finished; the title follows them
// while the indicator is at rest.
void MainWindow::on_brwWebBrowser_title_changed() {
    if (!timTimer.connected()) {
        set_title(brwWebBrowser.location_name());
    }
}

void MainWindow::set_timer_enabled(bool enabled) {
    if (enabled && !timTimer.connected()) {
        timTimer = Glib::signal_timeout().connect(
            sigc::mem_fun(*this, &MainWindow::on_timTimer_timer), timer_interval_ms);
    } else if (!enabled) {
        timTimer.disconnect();
    }
}

LogoTops MainWindow::logo_tops() const {
    return {fraBrowser.rect(picLogo1).top, fraBrowser.rect(picLogo2).top};
}

void MainWindow::set_logo_tops(LogoTops tops) {
    auto logo2 = fraBrowser.rect(picLogo2);
    logo2.top = tops.logo2;
    fraBrowser.set_rect(picLogo2, logo2);
    auto logo1 = fraBrowser.rect(picLogo1);
    logo1.top = tops.logo1;
    fraBrowser.set_rect(picLogo1, logo1);
}

bool MainWindow::is_minimized() const {
    auto toplevel = std::dynamic_pointer_cast<const Gdk::Toplevel>(get_surface());
    return toplevel && (toplevel->get_state() & Gdk::Toplevel::State::MINIMIZED) ==
                           Gdk::Toplevel::State::MINIMIZED;
}

}  // namespace tradewick
