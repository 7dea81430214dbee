// Loads the network layer breaks off by itself, with no Stop and nothing in their place. The
// page engine does it by a race no test can time (see break_off.cpp); this program runs with
// that file preloaded, which breaks loads off as the race does, at addresses that say when.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "drivers.h"
#include "harness.h"
#include "window_access.h"
#include "window_fixture.h"
#include "x_input.h"

namespace tradewick {
namespace {

using namespace e2e;

constexpr const char* home_title = "Portal Home";

class BrokenOffTest : public WindowTest {
  protected:
    void SetUp() override {
        const char* preload = std::getenv("LD_PRELOAD");
        ASSERT_TRUE(preload && std::strstr(preload, "libtwk_break_off.so"))
            << "run this program through ctest, which preloads libtwk_break_off.so";
        std::filesystem::create_directories(m_site.path() / "adv");
        m_site.write("adv/index.htm", "<title>" + std::string(home_title) + "</title>");
        m_site.write("adv/advbroken-off-3.htm", "<title>Came At Last</title>");
        m_site.write("adv/advbroken-off-4.htm", "<title>Never Came</title>");
        // One big link, so a click in the middle of the view follows it.
        m_site.write("adv/advlink.htm",
                     "<title>To Far</title><style>html,body{margin:0;height:100%}"
                     "a{display:block;height:100%}</style>"
                     "<a href=\"broken-off-after-early-connection.htm\">Far</a>");
        m_site.write("adv/broken-off-after-early-connection.htm", "<title>Far</title>");
        m_server = std::make_unique<portal::PortalServer>(m_site.path().string());
        m_server->start(0);
        write_program_files(m_dir.path(), "broken-off-3\r\nbroken-off-4\r\nlink\r\n");
    }

    TempDir m_site;
};

// The view asks for a load broken off again a few times, and only then does our page say so.
TEST_F(BrokenOffTest, ALoadBrokenOffIsAskedForThreeTimesMoreThenShownAsBrokenOff) {
    struct Case {
        const char* how;
        guint entry;
        const char* path;
        bool comes;  // the last try brings the page
    };
    const Case cases[] = {
        {"broken off three times", 0, "/adv/advbroken-off-3.htm", true},
        {"broken off four times", 1, "/adv/advbroken-off-4.htm", false},
    };
    auto access = open_at_rest(m_server->base_url(), m_dir.path(), home_title);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        access.cboCat().set_selected(c.entry);
        if (c.comes) {
            ASSERT_TRUE(spin_until([&] {
                return access.title() == "Came At Last" && at_rest(access);
            })) << access.title();
            EXPECT_FALSE(access.view().failure_shown());
        } else {
            ASSERT_TRUE(spin_until([&] {
                return access.view().failure_shown().has_value() && at_rest(access) &&
                       access.title() == "The page could not be loaded";
            })) << access.title();
            const PageFailure failure = *access.view().failure_shown();
            EXPECT_EQ(failure.problem, LoadProblem::other);
            EXPECT_EQ(failure.reason, "The connection was broken off before the page came.");
            EXPECT_EQ(failure.address, url(c.path));
        }
        EXPECT_EQ(count(c.path), 4u);  // the shopper's pick and three tries more
    }
}

// The engine would open a connection to a link's site as the link is followed, and the load
// races it for that connection; the link's address here breaks off every load that follows
// such a connection.
TEST_F(BrokenOffTest, ALinkFollowedOpensNoEarlyConnectionForItsLoadToRace) {
    TWK_SKIP_UNLESS_AVAILABLE(Driver::x_input);
    auto access = open_at_rest(m_server->base_url(), m_dir.path(), home_title);
    access.cboCat().set_selected(2);
    ASSERT_TRUE(spin_until([&] { return access.title() == "To Far" && at_rest(access); }))
        << access.title();
    click_middle(access.view_widget());
    ASSERT_TRUE(spin_until([&] { return access.title() == "Far" && at_rest(access); }))
        << access.title();
    EXPECT_FALSE(access.view().failure_shown());
    EXPECT_EQ(count("/adv/broken-off-after-early-connection.htm"), 1u);
}

}  // namespace
}  // namespace tradewick
