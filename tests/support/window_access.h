// Lets the end-to-end tests read and drive the windows' controls as a user would.
#pragma once

#include <gtkmm/button.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "about_window/about_window.h"
#include "components/crisp_image.h"
#include "core/picker_rules.h"
#include "main_window/main_window.h"
#include "main_window/popup_window.h"

namespace tradewick {

struct MainWindowTestAccess {
    explicit MainWindowTestAccess(MainWindow& w) : w(w) {}
    MainWindow& w;

    components::TwipsLayout& client_area() { return w.m_client_area; }
    components::TwipsLayout& frame() { return w.fraBrowser; }
    Gtk::Widget& view_widget() { return w.brwWebBrowser.widget(); }
    components::WebView& view() { return w.brwWebBrowser; }
    components::DropDownList& cboCat() { return w.cboCat; }
    components::SkinLabel& label() { return w.SkinLabel1; }
    components::CrispImage& logo1() { return w.picLogo1; }
    components::CrispImage& logo2() { return w.picLogo2; }
    Gtk::Button& cmdBack() { return w.cmdBack; }
    Gtk::Button& cmdForward() { return w.cmdForward; }
    Gtk::Button& cmdRefresh() { return w.cmdRefresh; }
    Gtk::Button& cmdStop() { return w.cmdStop; }
    Gtk::Button& cmdHome() { return w.cmdHome; }
    Gtk::Button& mnuAbout() { return w.mnuAbout; }
    Gtk::Button& mnuHelp() { return w.mnuHelp; }
    AboutWindow* about() { return w.m_about.get(); }
    /// Sets the address the last page-by-address command recorded, as if one had run.
    void set_current_url(std::string address) { w.strCurrentURL = std::move(address); }
    FindBar& find_bar() { return w.m_find_bar; }
    Gtk::SearchEntry& find_text() { return w.m_find_bar.m_entry; }
    Gtk::Button& find_previous() { return w.m_find_bar.m_previous; }
    Gtk::Button& find_next() { return w.m_find_bar.m_next; }
    Gtk::Button& find_close() { return w.m_find_bar.m_close; }
    Notice& notice() { return w.m_notice; }
    OriginStrip& origin_strip() { return w.m_origin_strip; }
    /// The button of a strip, the main window's or a popup's, that leads back to the portal.
    static Gtk::Button& back_to_portal(OriginStrip& strip) { return strip.m_back; }
    std::size_t downloads_under_way() const { return w.m_downloads.under_way(); }
    void set_button_delay(std::chrono::milliseconds delay) {
        w.m_downloads.set_button_delay(delay);
        w.m_link_question.set_button_delay(delay);
    }
    /// The popups the window holds, closed or not yet destroyed ones included.
    std::vector<PopupWindow*> popups() {
        std::vector<PopupWindow*> out;
        for (auto& p : w.m_popups) {
            out.push_back(p.get());
        }
        return out;
    }

    bool timer_enabled() const { return w.m_indicator.timTimer.connected(); }
    /// Runs the timer's tick handler once, now, as if the timer had fired at this moment.
    void tick() { w.m_indicator.on_timTimer_timer(); }
    LogoTops logo_tops() const { return w.m_indicator.logo_tops(); }
    std::string title() const { return w.get_title(); }

    /// The picker's entries as it holds them: the file's lines as read.
    const std::vector<std::string>& entries() const { return w.cboCat.texts(); }

    /// The picker's entries as it shows them.
    std::vector<std::string> shown_entries() const {
        std::vector<std::string> out;
        for (const std::string& entry : w.cboCat.texts()) {
            out.push_back(picker_text(entry));
        }
        return out;
    }

    bool minimized() const { return w.is_minimized(); }
    bool maximized() const { return w.is_maximized(); }
};

}  // namespace tradewick
