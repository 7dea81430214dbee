// frmMain: the browser window with its header row and web view.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

#include "components/crisp_image.h"
#include "components/drop_down_list.h"
#include "components/skin.h"
#include "components/skin_label.h"
#include "components/twips_layout.h"
#include "components/web_view.h"
#include "core/page_limits.h"
#include "main_window/downloads.h"
#include "main_window/find_bar.h"
#include "main_window/layout.h"
#include "main_window/link_question.h"
#include "main_window/loading_indicator.h"
#include "main_window/notice.h"
#include "main_window/origin_strip.h"
#include "main_window/print_gate.h"
#include "main_window/shortcuts.h"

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

    /// The skin that dresses this window and the windows it opens.
    components::Skin& skin() { return *sknMain; }
    /// The address most recently requested by a command that requests a page by address.
    const std::string& current_url() const { return strCurrentURL; }
    /// Replaces how the window asks where to save a download: tests answer without a dialog.
    /// The default shows a file chooser; an empty function brings it back.
    void set_save_location_asker(SaveLocationAsker asker) {
        m_downloads.set_asker(std::move(asker));
    }

  protected:
    bool on_key_press_event(GdkEventKey* event) override;

  private:
    friend struct MainWindowTestAccess;

    void build_controls();
    void connect_handlers();
    std::vector<Shortcut> shortcut_table();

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
    void on_about_more_info();
    void on_about_hidden();
    void on_brwWebBrowser_before_navigate2();
    void on_brwWebBrowser_download_complete();
    void on_view_title_changed();
    bool on_frmMain_window_state(GdkEventWindowState* event);
    void on_frmMain_focus_moved(Gtk::Widget* focus);
    void on_switch_focus_between_header_and_page();

    // The page tools (main_window_tools.cpp): popups, links for other programs, downloads,
    // zoom, find, print and the mouse's side buttons.
    void build_page_tools();
    void connect_page_tools();
    void place_page_tools();
    void close_page_tools();
    components::WebView* open_popup(components::WebView& opener, components::PopupEngine engine,
                                    OnePerAction& windows);
    components::WebView* on_view_new_window(components::WebView& opener,
                                            components::PopupEngine engine);
    void on_popup_closed();
    void on_view_file_transfer_started(std::shared_ptr<components::Download> download);
    bool on_view_scroll(GdkEventScroll* event);
    void on_view_ctrl_scroll(double dy);
    void on_mouse_button_pressed(int presses, double x, double y);
    void on_mouse_side_button(unsigned button);
    void on_zoom_in();
    void on_zoom_out();
    void on_zoom_reset();
    void on_find();
    void on_print();

    enum class Indicator { left_alone, switch_on };
    void go_to(std::string address, Indicator indicator = Indicator::left_alone);
    bool is_minimized() const;

    MainWindowSettings m_settings;
    std::string strCurrentURL;
    std::unique_ptr<components::Skin> sknMain;
    std::vector<sigc::connection> m_connections;
    std::unique_ptr<AboutWindow> m_about;
    std::vector<Shortcut> m_shortcuts;
    Glib::RefPtr<Gtk::GestureMultiPress> m_mouse_buttons;  // the side buttons, before the page
    Gtk::Widget* m_last_header_focus = nullptr;            // where F6 puts the focus back
    // Outlives the views it guards, so none of them asks a gate that has gone.
    PrintGate m_print_gate{[this] { return m_downloads.asking(); }};

    // Declared before the layouts that hold their widgets, so those are unparented first.
    components::WebView brwWebBrowser;
    std::vector<std::unique_ptr<PopupWindow>> m_popups;  // views related to brwWebBrowser
    TwipsRect m_view_slot = design::brwWebBrowser;       // the view and the strip above it
    double m_wheel_zoom = 0;                             // wheel turned towards the next zoom step
    FindBar m_find_bar{brwWebBrowser};
    OriginStrip m_origin_strip;
    Notice m_notice;
    LinkQuestion m_link_question{m_notice};
    Downloads m_downloads{*this, m_notice};
    Gtk::Button cmdBack;
    Gtk::Button cmdForward;
    Gtk::Button cmdRefresh;
    Gtk::Button cmdStop;
    Gtk::Button cmdHome;
    components::SkinLabel SkinLabel1;
    components::DropDownList cboCat;
    Gtk::Button mnuAbout;
    Gtk::Button mnuHelp;
    components::CrispImage picLogo1;
    components::CrispImage picLogo2;
    components::TwipsLayout fraBrowser;
    components::TwipsLayout m_client_area;
    // Last, so its timer stops before any control it writes goes.
    LoadingIndicator m_indicator{*this, brwWebBrowser, fraBrowser, picLogo1, picLogo2};
};

}  // namespace tradewick
