// frmAbout: the modal window that names the product, its version and its author.
#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>

#include <vector>

#include "components/crisp_image.h"
#include "components/skin_label.h"
#include "components/twips_layout.h"

namespace tradewick {

namespace components {
class Skin;
}

/// The About window: a fixed-size modal dialog over its parent window, with no minimise or
/// maximise and no task-bar button. Constructing it runs its load sequence; each opening makes a
/// new one, so nothing carries over from the last. OK, More Info, Esc and the window manager's
/// close only hide it; its owner destroys it once it is hidden.
class AboutWindow : public Gtk::Window {
  public:
    /// Builds the controls over `parent` and runs the load sequence, which dresses the window
    /// with `skin` and shows `logo`, the very picture object of the parent's logo. Throws when a
    /// load step fails (`logo` empty among them).
    AboutWindow(Gtk::Window& parent, components::Skin& skin, Glib::RefPtr<Gdk::Pixbuf> logo);
    /// Lets go of the controls before they are destroyed.
    ~AboutWindow() override;

    /// Raised by More Info before the window closes; its handler sends the parent's view to the
    /// information page.
    sigc::signal<void()>& signal_more_info() { return m_signal_more_info; }

  protected:
    void on_realize() override;
    bool on_key_press_event(GdkEventKey* event) override;
    bool on_delete_event(GdkEventAny* event) override;
    bool on_window_state_event(GdkEventWindowState* event) override;

  private:
    friend struct AboutWindowTestAccess;

    void build_controls();
    void on_frmAbout_load();
    void on_cmdOK_click();
    void on_cmdInfo_click();
    // Disconnects the handlers and unparents the controls before they are destroyed.
    void release_controls();

    Gtk::Window& m_parent;
    components::Skin& m_skin;
    Glib::RefPtr<Gdk::Pixbuf> m_logo;
    sigc::signal<void()> m_signal_more_info;
    std::vector<sigc::connection> m_connections;

    Gtk::Button cmdOK;
    components::CrispImage picLogo;
    Gtk::Button cmdInfo;
    components::CrispImage picAuthor;
    components::SkinLabel lblTitle;
    components::SkinLabel lblVersion;
    components::SkinLabel lblDesc;
    components::TwipsLayout m_client_area;
};

}  // namespace tradewick
