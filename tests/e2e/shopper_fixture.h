// What a shopper expects of a browser, through the real window against a portal of our own
// (tests/e2e/pages): the fixture the page tools' tests share, and a walk over GTK's widgets for
// what they look for in dialogs and menus.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "drivers.h"
#include "harness.h"
#include "window_access.h"
#include "window_fixture.h"
#include "x_input.h"

namespace tradewick::e2e {

/// The title of the start page of tests/e2e/pages.
inline constexpr const char* shopper_home_title = "Shopper Home";

/// Calls `visit` for every widget below `widget` (not itself), the toolkit's own inner parts and
/// a window's popovers included.
inline void for_each_descendant(GtkWidget* widget, const std::function<void(GtkWidget*)>& visit) {
    if (!GTK_IS_CONTAINER(widget)) {
        return;
    }
    struct Walk {
        const std::function<void(GtkWidget*)>* visit;
    } walk{&visit};
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            const auto* w = static_cast<Walk*>(data);
            (*w->visit)(child);
            for_each_descendant(child, *w->visit);
        },
        &walk);
}

/// The main window on the pages of tests/e2e/pages. The page tools are driven with real
/// clicks in the page and real keys, so the tests need an X display.
class ShopperTest : public WindowTest {
  protected:
    void SetUp() override {
        TWK_SKIP_UNLESS_AVAILABLE(Driver::x_input);
        m_server = start_portal(test_pages_dir());
    }

    /// Opens a window with the `categories` and waits until the start page is at rest.
    MainWindowTestAccess open(const std::string& categories) {
        write_program_files(m_dir.path(), categories);
        return open_at_rest(m_server->base_url(), m_dir.path(), shopper_home_title);
    }

    /// Picks the category entry `index` and waits until its page is at rest with `title`.
    void show_page(MainWindowTestAccess& access, guint index, const std::string& title) {
        access.cboCat().set_selected(index);
        ASSERT_TRUE(spin_until([&] { return access.title() == title && at_rest(access); }))
            << "title: " << access.title();
    }
};

}  // namespace tradewick::e2e
