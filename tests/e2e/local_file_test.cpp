// Local files in the main view: Help and the files beside it show, nothing a portal page asks
// for does, whether by a link, a script or a window. The clicks are real ones, through the X
// server, or made from inside (a page's link clicked by script counts as the user's gesture).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "drivers.h"
#include "harness.h"
#include "window_access.h"
#include "window_fixture.h"
#include "x_input.h"

namespace tradewick {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr const char* home_title = "Shopper Home";

class LocalFileTest : public WindowTest, public testing::WithParamInterface<Driver> {
  protected:
    void SetUp() override {
        TWK_SKIP_UNLESS_AVAILABLE(GetParam());
        m_server = start_portal(test_pages_dir());
    }

    // A click on the page, where each of the test pages is one link from edge to edge.
    void click_page(MainWindowTestAccess& access) {
        if (GetParam() == Driver::x_input) {
            click_middle(access.view_widget());
        } else {
            click_in_page(access.view_widget(), "a");
        }
    }

    MainWindowTestAccess open(const std::string& categories, const char* help) {
        write_program_files(m_dir.path(), categories, help);
        return open_at_rest(m_server->base_url(), m_dir.path(), home_title);
    }

    // Nothing the page set off is still on its way, and none of it was let through: no
    // navigation approved, no other program asked, no window made; the view and the window's
    // address stay.
    void expect_nothing_happened(MainWindowTestAccess& access, const std::string& shown,
                                 const std::string& title, const int& navigations,
                                 const std::vector<std::string>& handed_on) {
        ASSERT_TRUE(page_round_trip(access.view_widget()));
        EXPECT_EQ(navigations, 0);
        EXPECT_TRUE(handed_on.empty()) << handed_on.front();
        EXPECT_TRUE(access.popups().empty());
        EXPECT_EQ(access.view().address(), shown);
        EXPECT_EQ(access.title(), title);
        EXPECT_TRUE(at_rest(access));
    }
};

TEST_P(LocalFileTest, PortalPagesReachNoLocalFile) {
    struct Case {
        const char* name;
        guint entry;
        bool click;               // the user clicks the page
        const char* title_after;  // the title once the page has done its worst
    };
    const Case cases[] = {
        {"a link the user clicks", 0, true, "Local Link"},
        {"a script moving the page as it loads", 1, false, "Local Script - tried"},
        {"a window the user's click opens", 2, true, "Local Window"},
    };
    auto access = open("Locallink\r\nLocalscript\r\nLocalwindow\r\n", plain_help_page);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int navigations = 0;
        std::vector<std::string> handed_on;
        sigc::connection approved =
            access.view().signal_before_navigate2().connect([&] { ++navigations; });
        access.cboCat().set_selected(c.entry);
        // The script's page may name itself anew before or after the indicator is at rest.
        ASSERT_TRUE(spin_until([&] { return access.title() == c.title_after && at_rest(access); }))
            << access.title();
        const std::string shown = access.view().address();
        const std::string current_url = m_window->current_url();
        navigations = 0;
        sigc::connection external = access.view().signal_external_link().connect(
            [&](const std::string& uri) { handed_on.push_back(uri); });

        if (c.click) {
            click_page(access);
        }
        expect_nothing_happened(access, shown, c.title_after, navigations, handed_on);
        EXPECT_EQ(m_window->current_url(), current_url);
        approved.disconnect();
        external.disconnect();
    }
}

TEST_P(LocalFileTest, HelpAndTheFilesBesideItShowButNotFilesElsewhere) {
    std::ofstream(m_dir.path() / "beside.htm")
        << "<title>Beside Help</title>"
           "<a href=\"file:///etc/passwd\" style=\"position:fixed;inset:0\">Elsewhere</a>";
    auto access = open("Books\r\n",
                       "<title>Help</title>"
                       "<a href=\"beside.htm\" style=\"position:fixed;inset:0\">Beside</a>");

    press(GetParam(), *m_window, access.mnuHelp());
    ASSERT_TRUE(spin_until([&] { return access.title() == "Help" && at_rest(access); }))
        << access.title();
    const std::string help = access.view().address();
    EXPECT_EQ(help.rfind("file://", 0), 0u) << help;

    click_page(access);
    ASSERT_TRUE(spin_until([&] { return access.title() == "Beside Help" && at_rest(access); }))
        << access.title();
    const std::string beside = access.view().address();
    EXPECT_EQ(beside.substr(0, beside.rfind('/')), help.substr(0, help.rfind('/')));

    int navigations = 0;
    std::vector<std::string> handed_on;
    sigc::connection approved =
        access.view().signal_before_navigate2().connect([&] { ++navigations; });
    sigc::connection external = access.view().signal_external_link().connect(
        [&](const std::string& uri) { handed_on.push_back(uri); });
    click_page(access);
    expect_nothing_happened(access, beside, "Beside Help", navigations, handed_on);
    approved.disconnect();
    external.disconnect();

    // The history commands return to local pages they were on, from the portal too.
    press(GetParam(), *m_window, access.cmdHome());
    ASSERT_TRUE(spin_until([&] { return access.title() == home_title && at_rest(access); }))
        << access.title();
    press(GetParam(), *m_window, access.cmdBack());
    EXPECT_TRUE(spin_until([&] { return access.title() == "Beside Help" && at_rest(access); }))
        << access.title();
    EXPECT_EQ(access.view().address(), beside);
}

INSTANTIATE_TEST_SUITE_P(Drivers, LocalFileTest, all_drivers, driver_name);

}  // namespace
}  // namespace tradewick
