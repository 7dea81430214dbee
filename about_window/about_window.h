// frmAbout: the modal window that names the product, its version and its author.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/picture.h>
#include <gtkmm/window.h>

#include <vector>

#include "components/skin_label.h"
#include "components/twips_layout.h"

namespace tradewick {

class MainWindow;

/// The About window of `main`: a fixed-size modal dialog over it. Constructing it runs its load
/// sequence; each opening makes a new one, so nothing carries over from the last. OK, More Info
/// and the window manager's close only hide it; its owner destroys it once it is hidden.
class AboutWindow : public Gtk::Window {
  public:
    /// Builds the controls and runs the load sequence; throws when a load step fails.
    explicit AboutWindow(MainWindow& main);
    /// Lets go of the controls before they are destroyed.
    ~AboutWindow() override;

  private:
    friend struct AboutWindowTestAccess;

    void build_controls();
    void on_frmAbout_load();
    void on_cmdOK_click();
    void on_cmdInfo_click();
    // Disconnects the handlers and unparents the controls before they are destroyed.
    void release_controls();

    MainWindow& m_main;
    std::vector<sigc::connection> m_connections;

    Gtk::Button cmdOK;
    Gtk::Picture picLogo;
    Gtk::Button cmdInfo;
    Gtk::Picture picAuthor;
    components::SkinLabel lblTitle;
    components::SkinLabel lblVersion;
    components::SkinLabel lblDesc;
    components::TwipsLayout m_client_area;
};

}  // namespace tradewick
