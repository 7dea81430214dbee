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
#include "main_window/downloads.h"
#include "main_window/find_bar.h"
#include "main_window/loading_indicator.h"
#include "main_window/notice.h"

namespace tradewick {

class AboutWindow;
class PopupWindow;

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
    /// Replaces how the window asks where to save a download: tests answer without a dialog.
    /// The default shows a Gtk::FileChooserNative; an empty function brings it back.
    void set_save_location_asker(SaveLocationAsker asker) {
        m_downloads.set_asker(std::move(asker));
    }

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

    // The page tools (main_window_tools.cpp): popups, links for other programs, downloads,
    // zoom, find, print and the mouse's side buttons.
    void build_page_tools();
    void connect_page_tools();
    void place_page_tools();
    void close_page_tools();
    components::WebView* open_popup(components::WebView& opener);
    components::WebView* on_brwWebBrowser_new_window(components::WebView& opener);
    void on_popup_closed();
    void on_brwWebBrowser_external_link(const std::string& uri);
    void on_brwWebBrowser_download_started(std::shared_ptr<components::Download> download);
    void on_brwWebBrowser_scroll(double dy);
    void on_frmMain_mouse_button(unsigned button);
    void on_frmMain_zoom_in();
    void on_frmMain_zoom_out();
    void on_frmMain_zoom_reset();
    void on_frmMain_find();
    void on_frmMain_print();
    void on_frmMain_scale_changed();

    void set_timer_enabled(bool enabled);
    LogoTops logo_tops() const;
    void set_logo_tops(LogoTops tops);
    bool is_minimized() const;

    MainWindowSettings m_settings;
    std::string strCurrentURL;
    std::unique_ptr<components::Skin> sknMain;
    Glib::RefPtr<Gio::ListModel> m_categories;  // components::make_text_list_model
    std::vector<std::string> m_entries;  // the category file's lines as read, in picker order
    sigc::connection timTimer;           // connected while the timer is enabled
    std::vector<sigc::connection> m_connections;
    std::unique_ptr<AboutWindow> m_about;

    // Declared before the layouts that hold their widgets, so those are unparented first.
    components::WebView brwWebBrowser;
    std::vector<std::unique_ptr<PopupWindow>> m_popups;  // views related to brwWebBrowser
    double m_wheel_zoom = 0;                             // wheel turned towards the next zoom step
    bool m_printing = false;                             // the print dialog is open
    FindBar m_find_bar{brwWebBrowser};
    Notice m_label;
    Downloads m_downloads{*this, m_label};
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
