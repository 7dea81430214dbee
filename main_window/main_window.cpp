#include "main_window/main_window.h"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/settings.h>

#include "about_window/about_window.h"
#include "components/accessibility.h"
#include "components/after_handler.h"
#include "components/fatal_error.h"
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

int to_pixels(float twips) {
    return static_cast<int>(twips / twips_per_pixel);
}

}  // namespace

MainWindow::MainWindow(MainWindowSettings settings)
    : m_settings(std::move(settings)),
      m_origin_strip(brwWebBrowser, m_settings.portal_base, help_page_uri(m_settings.program_dir),
                     [this] { go_to(start_page_address(m_settings.portal_base)); }) {
    brwWebBrowser.set_portal_base(m_settings.portal_base);
    // The program keeps no history: no file chooser it opens, for a download or for a page's
    // upload, may add the file to the desktop's recent files.
    Gtk::Settings::get_for_screen(get_screen())->property_gtk_recent_files_enabled() = false;
    build_controls();
    on_frmMain_load();
    connect_handlers();
    m_shortcuts = shortcut_table();
    // Restored, the client area stands at its designed place (the window manager's frame goes
    // round it); the window opens maximized.
    set_gravity(Gdk::GRAVITY_STATIC);
    move(to_pixels(design::window_left), to_pixels(design::window_top));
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
    set_default_size(to_pixels(design::client_width), to_pixels(design::client_height));
    Gtk::IconTheme::get_for_screen(get_screen())->add_resource_path(icon_resource_path);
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

    // One picture object, shown by both logos and by the About window.
    const auto logo = Gdk::Pixbuf::create_from_resource(logo_resource);
    for (auto* pic : {&picLogo1, &picLogo2}) {
        pic->set_pixbuf(logo);
        pic->set_can_focus(false);
        // Decoration: the window's title already names the product.
        components::hide_from_assistive_technologies(*pic);
    }

    // Tab order is the order the controls are put in.
    fraBrowser.get_style_context()->add_class(skin_header_class);
    // The logos move inside the frame many times a second; a panel picture made once for the
    // frame's size costs a plain copy per frame where the style sheet's stretched image would
    // be scaled anew each time.
    fraBrowser.get_style_context()->add_class(skin_drawn_panel_class);
    fraBrowser.set_backdrop([this](int width, int height, int scale) {
        return sknMain->panel_surface(width, height, scale);
    });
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

    m_client_area.put(fraBrowser, design::fraBrowser);
    m_client_area.put(brwWebBrowser.widget(), design::brwWebBrowser);
    build_page_tools();
    add(m_client_area);
    // Shown with the window; the page's bars stay hidden until they are wanted.
    m_client_area.show_all();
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
    c.push_back(signal_window_state_event().connect(
        [this](GdkEventWindowState* event) { return on_frmMain_window_state(event); }));
    c.push_back(
        signal_set_focus().connect([this](Gtk::Widget* focus) { on_frmMain_focus_moved(focus); }));
    connect_page_tools();
}

// Every key of the window, each running the same handler as its button or tool. Run before
// the widget with the focus sees the key: the page takes keys such as Alt+Left for itself.
std::vector<Shortcut> MainWindow::shortcut_table() {
    auto run = [](auto handler) -> std::function<bool()> {
        return [handler] {
            handler();
            return true;
        };
    };
    const auto none = Gdk::ModifierType(0);
    const auto ctrl = Gdk::CONTROL_MASK;
    const auto alt = Gdk::MOD1_MASK;
    return {
        {GDK_KEY_Left, alt, run([this] { on_cmdBack_click(); })},
        {GDK_KEY_Right, alt, run([this] { on_cmdForward_click(); })},
        {GDK_KEY_F5, none, run(guarded([this] { on_cmdRefresh_click(); }))},
        {GDK_KEY_r, ctrl, run(guarded([this] { on_cmdRefresh_click(); }))},
        {GDK_KEY_Home, alt, run(guarded([this] { on_cmdHome_click(); }))},
        {GDK_KEY_F1, none, run(guarded([this] { on_mnuHelp_click(); }))},
        // Escape belongs to the page unless something is loading.
        {GDK_KEY_Escape, none,
         [this] {
             if (!brwWebBrowser.busy()) {
                 return false;
             }
             guarded([this] { on_cmdStop_click(); })();
             return true;
         }},
        {GDK_KEY_F6, none, run(guarded([this] { on_switch_focus_between_header_and_page(); }))},
        {GDK_KEY_plus, ctrl, run(guarded([this] { on_zoom_in(); }))},
        {GDK_KEY_equal, ctrl, run(guarded([this] { on_zoom_in(); }))},
        {GDK_KEY_KP_Add, ctrl, run(guarded([this] { on_zoom_in(); }))},
        {GDK_KEY_minus, ctrl, run(guarded([this] { on_zoom_out(); }))},
        {GDK_KEY_KP_Subtract, ctrl, run(guarded([this] { on_zoom_out(); }))},
        {GDK_KEY_0, ctrl, run(guarded([this] { on_zoom_reset(); }))},
        {GDK_KEY_KP_0, ctrl, run(guarded([this] { on_zoom_reset(); }))},
        {GDK_KEY_f, ctrl, run(guarded([this] { on_find(); }))},
        {GDK_KEY_p, ctrl, run(guarded([this] { on_print(); }))},
    };
}

bool MainWindow::on_key_press_event(GdkEventKey* event) {
    if (run_shortcut(m_shortcuts, *event)) {
        return true;
    }
    return Gtk::Window::on_key_press_event(event);
}

void MainWindow::on_frmMain_load() {
    sknMain->apply(*this);

    // The picker holds the entries as read and shows each on one line; nothing is picked at
    // start.
    cboCat.set_texts(load_category_file(program_file(m_settings.program_dir, "twk.cat")));

    m_indicator.switch_on();
    brwWebBrowser.navigate(start_page_address(m_settings.portal_base));
}

void MainWindow::on_frmMain_resize() {
    const float w = static_cast<float>(m_client_area.get_allocated_width()) * twips_per_pixel;
    const float h = static_cast<float>(m_client_area.get_allocated_height()) * twips_per_pixel;
    const auto result = apply_resize_rule(w, h, is_minimized());
    if (!result) {
        return;
    }
    // The view's place; the origin strip, while it shows, takes the top of it.
    m_view_slot.width = result->browser_width;
    m_view_slot.height = result->browser_height;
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

// Minimizing, restoring and maximizing raise the resize handler; minimized, it changes nothing.
bool MainWindow::on_frmMain_window_state(GdkEventWindowState* event) {
    constexpr auto states =
        GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN;
    if ((event->changed_mask & states) != 0) {
        guarded([this] { on_frmMain_resize(); })();
    }
    return false;
}

void MainWindow::on_cboCat_click() {
    const guint picked = cboCat.get_selected();
    const auto& entries = cboCat.texts();
    const std::string text = picked < entries.size() ? entries[picked] : std::string();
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

// Returns at once; being modal, the About window keeps all input from this window until it
// has closed, so to the user it is as if the click waited for it.
void MainWindow::on_mnuAbout_click() {
    if (m_about && !m_about->get_visible()) {
        m_about.reset();  // closed already, only its destruction was still to come
    }
    if (!m_about) {
        m_about = std::make_unique<AboutWindow>(*this, *sknMain, picLogo1.pixbuf());
        // Not guarded: what it throws goes through the About window's own handler, which then
        // does not close it.
        m_about->signal_more_info().connect([this] { on_about_more_info(); });
        m_about->signal_hide().connect(sigc::track_obj([this] { on_about_hidden(); }, *this));
    }
    m_about->present();
}

void MainWindow::on_about_more_info() {
    go_to(info_page_address(m_settings.portal_base));
}

// Destroyed once it has closed (not inside its own handlers), so the next opening starts
// afresh. Tracked, so no call left waiting outlives this window.
void MainWindow::on_about_hidden() {
    components::after_this_handler(sigc::track_obj(
        [this] {
            if (m_about && !m_about->get_visible()) {
                m_about.reset();
            }
        },
        *this));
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

void MainWindow::on_frmMain_focus_moved(Gtk::Widget* focus) {
    if (focus && focus->is_ancestor(fraBrowser)) {
        m_last_header_focus = focus;
    }
}

// F6, as browsers move the focus between their bar and the page: from the header to the page,
// from anywhere else back to the header's control that had it last.
void MainWindow::on_switch_focus_between_header_and_page() {
    Gtk::Widget* focus = get_focus();
    if (focus && focus->is_ancestor(fraBrowser)) {
        brwWebBrowser.widget().grab_focus();
        return;
    }
    Gtk::Widget* target = m_last_header_focus ? m_last_header_focus : &cmdBack;
    if (!target->is_visible() || !target->get_can_focus()) {
        target = &cmdBack;
    }
    target->grab_focus();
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
    const auto window = get_window();
    return window && (window->get_state() & Gdk::WINDOW_STATE_ICONIFIED) != Gdk::WindowState(0);
}

}  // namespace tradewick
