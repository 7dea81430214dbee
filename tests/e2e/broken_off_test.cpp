// A load the network layer breaks off by itself, with no Stop and nothing in its place: the
// view asks for it again a few times, and only then does our page say so. The page engine does
// this by a race no test can time (see break_off.cpp); this program runs with that file
// preloaded, which breaks off the first N answers to an address naming "broken-off-N".
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "harness.h"
#include "window_access.h"
#include "window_fixture.h"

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
        m_server = std::make_unique<portal::PortalServer>(m_site.path().string());
        m_server->start(0);
        write_program_files(m_dir.path(), "broken-off-3\r\nbroken-off-4\r\n");
    }

    TempDir m_site;
};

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

}  // namespace
}  // namespace tradewick
