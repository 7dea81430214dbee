// frmMain: the browser window with its header row and web view.
#pragma once

#include <gdkmm/paintable.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/picture.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

#include "components/skin.h"
#include "components/skin_label.h"
#include "components/twips_layout.h"
#include "components/web_view.h"
#include "main_window/loading_indicator.h"

namespace tradewick {

class AboutWindow;

/// Where a main window runs: the portal it shows and the directory its files lie in.
struct MainWindowSettings {
    std::string portal_base;
    std::string program_dir;
};

/// The main window. Constructing it builds the controls and runs the load handler, so it
/// throws when start-up fails (a missing category file); the caller then reports the failure.
class MainWindow : public Gtk::Window {
public:
    explicit MainWindow(MainWindowSettings settings);
    ~MainWindow() override;

    /// The skin that dresses this window and the About window.
    components::Skin& skin() { return *sknMain; }
    /// The browser view, which the About window's More Info sends elsewhere.
    components::WebView& web_view() { return brwWebBrowser; }
    /// The logo picture object, shared with the About window.
    Glib::RefPtr<Gdk::Paintable> logo_picture() { return picLogo1.get_paintable(); }
    /// The portal this window shows.
    const std::string& portal_base() const { return m_settings.portal_base; }
    /// The address most recently requested by a command that requests a page by address.
    const std::string& current_url() const { return strCurrentURL; }
    /// Records an address requested from outside the window (the About window's More Info).
    void set_current_url(std::string address) { strCurrentURL = std::move(address); }

private:
    friend struct MainWindowTestAccess;

    void build_controls();
    void connect_handlers();
    void install_shortcuts();

    // Handlers, one per event.
    void on_frmMain_load();
    void on_frmMain_resize();
    void on_cboCat_click();
    void on_cmdBack_click();
    void on_cmdForward_click();
    void on_cmdRefresh_click();
    void on_cmdStop_click();
    void on_cmdHome_click();
    void on_mnuHelp_click();
    void on_mnuAbout_click();
    bool on_timTimer_timer();
    void on_brwWebBrowser_before_navigate2();
    void on_brwWebBrowser_download_complete();
    void on_brwWebBrowser_title_changed();
    void on_surface_state_changed();

    void set_timer_enabled(bool enabled);
    LogoTops logo_tops() const;
    void set_logo_tops(LogoTops tops);
    bool is_minimized() const;

    MainWindowSettings m_settings;
    std::string strCurrentURL;
    std::unique_ptr<components::Skin> sknMain;
    Glib::RefPtr<Gtk::StringList> m_categories;
    sigc::connection timTimer;  // connected while the timer is enabled
    std::vector<sigc::connection> m_connections;
    std::unique_ptr<AboutWindow> m_about;

    // Declared before the layouts that hold their widgets, so those are unparented first.
    components::WebView brwWebBrowser;
    Gtk::Button cmdBack;
    Gtk::Button cmdForward;
    Gtk::Button cmdRefresh;
    Gtk::Button cmdStop;
    Gtk::Button cmdHome;
    components::SkinLabel SkinLabel1;
    Gtk::DropDown cboCat;
    Gtk::Button mnuAbout;
    Gtk::Button mnuHelp;
    Gtk::Picture picLogo1;
    Gtk::Picture picLogo2;
    components::TwipsLayout fraBrowser;
    components::TwipsLayout m_client_area;
};

}  // namespace tradewick
