// Lets the end-to-end tests read and drive the About window's controls as a user would.
#pragma once

#include <gtkmm/button.h>

#include "about_window/about_window.h"
#include "components/crisp_image.h"

namespace tradewick {

struct AboutWindowTestAccess {
    /// Reaches into `w`, which must outlive this.
    explicit AboutWindowTestAccess(AboutWindow& w) : w(w) {}
    AboutWindow& w;

    /// The container that places every control at its twips rectangle, in tab order.
    components::TwipsLayout& client_area() { return w.m_client_area; }
    /// The OK button.
    Gtk::Button& cmdOK() { return w.cmdOK; }
    /// The More Info button.
    Gtk::Button& cmdInfo() { return w.cmdInfo; }
    /// The box showing the main window's logo.
    components::CrispImage& picLogo() { return w.picLogo; }
    /// The author's picture.
    components::CrispImage& picAuthor() { return w.picAuthor; }
    /// Product name and version.
    components::SkinLabel& lblTitle() { return w.lblTitle; }
    /// The copyright notice.
    components::SkinLabel& lblVersion() { return w.lblVersion; }
    /// Credit line and description.
    components::SkinLabel& lblDesc() { return w.lblDesc; }
};

}  // namespace tradewick
