// Lets the end-to-end tests read and drive the windows' controls as a user would.
#pragma once

#include <gdkmm/toplevel.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/picture.h>
#include <gtkmm/stringlist.h>

#include <string>
#include <vector>

#include "about_window/about_window.h"
#include "main_window/main_window.h"
#include "main_window/popup_window.h"

namespace tradewick {

// Keeps only a reference, so copies are cheap and drive the same window, but none may be used once
// that window is destroyed. Accessors that return a reference give the live object, so changes
// made through them reach the window.
struct MainWindowTestAccess {
    explicit MainWindowTestAccess(MainWindow& w) : w(w) {}
    MainWindow& w;

    components::TwipsLayout& client_area() { return w.m_client_area; }
    components::TwipsLayout& frame() { return w.fraBrowser; }
    Gtk::Widget& view_widget() { return w.brwWebBrowser.widget(); }
    components::WebView& view() { return w.brwWebBrowser; }
    Gtk::DropDown& cboCat() { return w.cboCat; }
    components::SkinLabel& label() { return w.SkinLabel1; }
    Gtk::Picture& logo1() { return w.picLogo1; }
    Gtk::Picture& logo2() { return w.picLogo2; }
    Gtk::Button& cmdBack() { return w.cmdBack; }
    Gtk::Button& cmdForward() { return w.cmdForward; }
    Gtk::Button& cmdRefresh() { return w.cmdRefresh; }
    Gtk::Button& cmdStop() { return w.cmdStop; }
    Gtk::Button& cmdHome() { return w.cmdHome; }
    Gtk::Button& mnuAbout() { return w.mnuAbout; }
    Gtk::Button& mnuHelp() { return w.mnuHelp; }
    // Null while the window holds no About window, which is how the soak test tells that it has
    // closed; ask again after the main loop has run.
    AboutWindow* about() { return w.m_about.get(); }
    FindBar& find_bar() { return w.m_find_bar; }
    Gtk::SearchEntry& find_text() { return w.m_find_bar.m_entry; }
    Gtk::Button& find_next() { return w.m_find_bar.m_next; }
    Notice& notice() { return w.m_label; }
    std::size_t downloads_under_way() const { return w.m_downloads.under_way(); }
    /// The popups the window holds, closed or not yet destroyed ones included.
    std::vector<PopupWindow*> popups() {
        // Borrowed pointers, in the window's own order; the window stays the owner, so use them
        // before it drops a popup.
        std::vector<PopupWindow*> out;
        for (auto& p : w.m_popups) {
            out.push_back(p.get());
        }
        return out;
    }

    bool timer_enabled() const { return w.timTimer.connected(); }
    /// Runs the timer's tick handler once, now, as if the timer had fired at this moment.
    void tick() { w.on_timTimer_timer(); }
    LogoTops logo_tops() const { return w.logo_tops(); }
    std::string title() const { return w.get_title(); }

    std::vector<std::string> entries() {
        std::vector<std::string> out;
        // As the picker sees them: its items' strings.
        for (guint i = 0; i < w.m_categories->get_n_items(); ++i) {
            // g_list_model_get_item hands over a reference, which has to be released below.
            auto* item =
                static_cast<GtkStringObject*>(g_list_model_get_item(w.m_categories->gobj(), i));
            // The text belongs to the item, so it is copied before the unref. A null item still
            // adds an empty string, which keeps positions equal to the model's.
            out.emplace_back(item ? gtk_string_object_get_string(item) : "");
            if (item) {
                g_object_unref(item);
            }
        }
        return out;
    }

    bool minimized() const { return w.is_minimized(); }
    bool maximized() const {
        // Null before the window has a surface, which reads as not maximized. The state is a set
        // of flags, so the mask ignores others such as FOCUSED.
        auto top = std::dynamic_pointer_cast<const Gdk::Toplevel>(w.get_surface());
        return top && (top->get_state() & Gdk::Toplevel::State::MAXIMIZED) ==
                          Gdk::Toplevel::State::MAXIMIZED;
    }
};

}  // namespace tradewick
