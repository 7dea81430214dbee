#include "main_window/main_window.h"

#include <gdkmm/texture.h>
#include <gdkmm/toplevel.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/settings.h>
#include <gtkmm/shortcutcontroller.h>

#include "about_window/about_window.h"
#include "components/accessibility.h"
#include "components/crisp_paintable.h"
#include "components/fatal_error.h"
#include "components/picture_box.h"
#include "core/addresses.h"
#include "core/category_file.h"
#include "core/resize_rule.h"
#include "main_window/layout.h"
#include "main_window/popup_window.h"

namespace tradewick {

using components::guarded;
using components::set_mnemonic_caption;

namespace {

constexpr const char* skin_resource = "/org/tradewick/skin/standard.skin";
constexpr const char* logo_resource = "/org/tradewick/images/logo.gif";
constexpr const char* icon_resource_path = "/org/tradewick/icons";

}  // namespace

MainWindow::MainWindow(MainWindowSettings settings)
    : m_settings(std::move(settings)),
      m_origin_strip(brwWebBrowser, m_settings.portal_base, help_page_uri(m_settings.program_dir),
                     [this] { go_to(start_page_address(m_settings.portal_base)); }) {
    // The program keeps no history: no file chooser it opens, for a download or for a page's
    // upload, may add the file to the desktop's recent files.
    Gtk::Settings::get_for_display(get_display())->property_gtk_recent_files_enabled() = false;
    build_controls();
    on_frmMain_load();
    connect_handlers();
    install_shortcuts();
    maximize();
}

MainWindow::~MainWindow() {
    close_page_tools();
    // Nothing may call back into a window that is going away; the indicator stops its own timer.
    for (auto& c : m_connections) {
        c.disconnect();
    }
    m_about.reset();
}

// The window and its controls as designed: what exists before the load handler runs.
void MainWindow::build_controls() {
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

    cboCat.set_tooltip_text("Shopping category");
    cboCat.set_accessible_label(SkinLabel1);  // after the tooltip, which it describes the list by

    auto logo = components::make_crisp_paintable(Gdk::Texture::create_from_resource(logo_resource));
    for (auto* pic : {&picLogo1, &picLogo2}) {
        pic->set_paintable(logo);
        pic->set_can_shrink(false);
        pic->set_can_focus(false);
        components::make_picture_box(*pic);
        // Decoration: the window's title already names the product.
        components::hide_from_assistive_technologies(*pic);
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
    c.push_back(cboCat.signal_pick().connect(guarded([this] { on_cboCat_click(); })));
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
    c.push_back(
        brwWebBrowser.signal_title_changed().connect(guarded([this] { on_view_title_changed(); })));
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
    // The picker shows each entry on one line (core/picker_rules.h); the category command
    // reads m_entries, the text as read. Nothing is picked at start.
    cboCat.set_texts(m_entries);

    m_indicator.switch_on();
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
    go_to(category_page_address(m_settings.portal_base, text), Indicator::switch_on);
}

void MainWindow::on_cmdBack_click() {
    try {
        m_indicator.switch_on();
    } catch (...) {
    }
    try {
        brwWebBrowser.go_back();
    } catch (...) {
    }
}

void MainWindow::on_cmdForward_click() {
    try {
        m_indicator.switch_on();
    } catch (...) {
    }
    try {
        brwWebBrowser.go_forward();
    } catch (...) {
    }
}

void MainWindow::on_cmdRefresh_click() {
    m_indicator.switch_on();
    brwWebBrowser.refresh();
}

void MainWindow::on_cmdStop_click() {
    // On, not off: the next tick finds the view idle and brings the indicator to rest.
    m_indicator.switch_on();
    brwWebBrowser.stop();
}

void MainWindow::on_cmdHome_click() {
    go_to(start_page_address(m_settings.portal_base));
}

void MainWindow::on_mnuHelp_click() {
    go_to(help_page_uri(m_settings.program_dir));
}

// GTK 4 cannot wait here until the window has closed; being modal, it keeps all input from
// this window meanwhile, so returning at once looks the same to the user.
void MainWindow::on_mnuAbout_click() {
    if (m_about && !m_about->get_visible()) {
        m_about.reset();  // closed already, only its destruction was still to come
    }
    if (!m_about) {
        m_about = std::make_unique<AboutWindow>(*this, *sknMain, picLogo1.get_paintable());
        // Not guarded: what it throws goes through the About window's own handler, which then
        // does not close it.
        m_about->signal_more_info().connect([this] { on_about_more_info(); });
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

void MainWindow::on_about_more_info() {
    go_to(info_page_address(m_settings.portal_base));
}

void MainWindow::on_brwWebBrowser_before_navigate2() {
    m_indicator.before_navigate2();
}

void MainWindow::on_brwWebBrowser_download_complete() {
    m_indicator.download_complete();
}

// Some pages name themselves only after their load has finished.
void MainWindow::on_view_title_changed() {
    m_indicator.title_changed();
}

// The one writer of strCurrentURL: the commands that request a page by address. The category
// command switches the indicator on between recording the address and navigating; Home, Help
// and More Info leave it to BeforeNavigate2.
void MainWindow::go_to(std::string address, Indicator indicator) {
    strCurrentURL = std::move(address);
    if (indicator == Indicator::switch_on) {
        m_indicator.switch_on();
    }
    brwWebBrowser.navigate(strCurrentURL);
}

bool MainWindow::is_minimized() const {
    auto toplevel = std::dynamic_pointer_cast<const Gdk::Toplevel>(get_surface());
    return toplevel && (toplevel->get_state() & Gdk::Toplevel::State::MINIMIZED) ==
                           Gdk::Toplevel::State::MINIMIZED;
}

}  // namespace tradewick
