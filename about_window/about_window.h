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

/// The About window of `main`. Constructing it runs its load sequence; each opening makes a
/// new one, so nothing carries over from the last.
class AboutWindow : public Gtk::Window {
public:
    explicit AboutWindow(MainWindow& main);
    ~AboutWindow() override;

private:
    friend struct AboutWindowTestAccess;

    void build_controls();
    void on_frmAbout_load();
    void on_cmdOK_click();
    void on_cmdInfo_click();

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
