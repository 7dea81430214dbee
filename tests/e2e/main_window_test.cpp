// The main window against the real portal server: start-up, the category list, the layout.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/category_file.h"
#include "core/resize_rule.h"
#include "drivers.h"
#include "harness.h"
#include "window_access.h"
#include "window_fixture.h"
#include "x_input.h"
#include "x_screen.h"

namespace tradewick {
namespace {

using namespace e2e;

// The tests keep their windows, and look at the log where they mean to.
class MainWindowTest : public WindowTest {
  protected:
    MainWindowTest() : WindowTest(LogCheck::in_the_tests) {}

    void SetUp() override { m_server = start_portal(); }

    // A window on the sample portal over `categories`, not shown yet.
    std::unique_ptr<MainWindow> open(const std::string& categories = "Books\r\nToys\r\n") {
        write_program_files(m_dir.path(), categories);
        return std::make_unique<MainWindow>(
            MainWindowSettings{m_server->base_url(), m_dir.path().string()});
    }

    // Shows the window and waits until it has its first real size and has been drawn.
    static void show(MainWindow& window) {
        window.present();
        ASSERT_TRUE(spin_until([&] {
            return window.get_mapped() &&
                   MainWindowTestAccess(window).client_area().get_width() > 0;
        }));
        ASSERT_TRUE(wait_for_frames(window));
    }
};

TEST_F(MainWindowTest, StartPageIsRequestedShownAndNamesTheWindow) {
    TWK_REQUIRE_REDRAWS();  // waits for the window to be drawn
    auto window = open();
    MainWindowTestAccess access(*window);
    // The load handler switched the indicator on and navigated before the window was shown.
    EXPECT_TRUE(access.timer_enabled());
    EXPECT_EQ(window->current_url(), "");
    show(*window);

    EXPECT_TRUE(spin_until([&] { return requested("/adv/index.htm"); }));
    EXPECT_TRUE(spin_until([&] { return access.title() == start_page_title; }))
        << "title: " << access.title();
    EXPECT_TRUE(spin_until([&] { return !access.timer_enabled(); }));
    EXPECT_EQ(access.view().address(), m_server->base_url() + "/adv/index.htm");
    EXPECT_EQ(access.logo_tops(), rest_logo_tops);
    // Only the commands that request a page by address set it; start-up does not.
    EXPECT_EQ(window->current_url(), "");
    EXPECT_TRUE(m_log.problems().empty()) << m_log.problems().front();
}

TEST_F(MainWindowTest, WindowOpensMaximized) {
    TWK_REQUIRE_REDRAWS();  // waits for the window to be drawn
    auto window = open();
    show(*window);
    EXPECT_TRUE(spin_until([&] { return MainWindowTestAccess(*window).maximized(); }));
    // Restored, the client area has its designed size of 11070 x 9180 twips, and on X it
    // stands at its designed place, Left 3060 and Top 3345 twips.
    window->unmaximize();
    MainWindowTestAccess access(*window);
    EXPECT_TRUE(spin_until([&] {
        return access.client_area().get_width() == 738 && access.client_area().get_height() == 612;
    })) << access.client_area().get_width()
        << " x " << access.client_area().get_height();
    if (on_wayland()) {
        return;  // the compositor places windows itself
    }
    int x = 0, y = 0;
    EXPECT_TRUE(spin_until([&] {
        x_round_trip();
        int in_x = 0, in_y = 0;
        access.client_area().translate_coordinates(*window, 0, 0, in_x, in_y);
        window->get_window()->get_origin(x, y);
        x += in_x;
        y += in_y;
        return x == 3060 / 15 && y == 3345 / 15;
    })) << x
        << ", " << y;
}

TEST_F(MainWindowTest, PickerHoldsEveryLineOfTheFileAndNothingIsPicked) {
    auto window = open("Books\r\n  Garden Tools \r\n\r\nToys\nand Games\rToys\r\nSp\xE4lle");
    MainWindowTestAccess access(*window);
    EXPECT_EQ(access.entries(),
              (std::vector<std::string>{"Books", "  Garden Tools ", "", "Toys\nand Games", "Toys",
                                        "Sp\xC3\xA4lle"}));
    EXPECT_EQ(access.cboCat().get_selected(), components::DropDownList::no_pick);
}

TEST_F(MainWindowTest, EmptyCategoryFileStillLoadsTheStartPage) {
    TWK_REQUIRE_REDRAWS();  // waits for the window to be drawn
    auto window = open("");
    MainWindowTestAccess access(*window);
    EXPECT_TRUE(access.entries().empty());
    show(*window);
    EXPECT_TRUE(spin_until([&] { return access.title() == start_page_title; }));
}

TEST_F(MainWindowTest, UnreadableCategoryFileFailsBeforeAnyRequest) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", [](const TempDir&) {}, "No such file or directory"},
        {"directory",
         [](const TempDir& d) { std::filesystem::create_directory(d.path() / "twk.cat"); },
         "Is a directory"},
        {"dangling_symlink",
         [](const TempDir& d) {
             std::filesystem::create_symlink(d.path() / "nowhere", d.path() / "twk.cat");
         },
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir);
        const std::string path = (dir.path() / "twk.cat").string();
        try {
            MainWindow window({m_server->base_url(), dir.path().string()});
            ADD_FAILURE() << "the window was made";
        } catch (const FileReadError& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_EQ(e.reason(), c.reason);
        }
        // What the half-made window left to the main loop has run.
        ASSERT_TRUE(spin_until_idle());
        EXPECT_TRUE(m_server->requested_paths().empty());
    }
}

// Checks the controls against the rule for the client area the window has now.
void expect_laid_out_for_current_size(MainWindow& window) {
    MainWindowTestAccess access(window);
    const float w = static_cast<float>(access.client_area().get_width()) * 15;
    const float h = static_cast<float>(access.client_area().get_height()) * 15;
    const auto rule = apply_resize_rule(w, h, false);
    ASSERT_TRUE(rule);
    const TwipsRect view = access.client_area().rect(access.view_widget());
    EXPECT_EQ(view, (TwipsRect{10, 720, rule->browser_width, rule->browser_height}));
    EXPECT_EQ(access.client_area().rect(access.frame()),
              (TwipsRect{0, -70, rule->frame_width, 780}));
    EXPECT_EQ(access.frame().rect(access.logo1()).left, rule->logo1_left);
    EXPECT_EQ(access.frame().rect(access.logo2()).left, rule->logo2_left);
    // What GTK placed follows the twips, at 15 twips to the pixel.
    EXPECT_EQ(access.view_widget().get_width(), static_cast<int>(rule->browser_width / 15 + 0.5f));
    EXPECT_EQ(access.frame().get_width(), static_cast<int>(rule->frame_width / 15 + 0.5f));
}

TEST_F(MainWindowTest, ResizingMinimizingAndRestoringApplyTheRule) {
    TWK_REQUIRE_X();  // minimized and restored by the X server's window manager
    auto window = open();
    show(*window);
    MainWindowTestAccess access(*window);
    ASSERT_TRUE(spin_until([&] { return access.maximized(); }));
    expect_laid_out_for_current_size(*window);
    EXPECT_EQ(access.client_area().get_width(), 1280);

    window->unmaximize();
    ASSERT_TRUE(spin_until([&] { return access.client_area().get_width() == 738; }));
    expect_laid_out_for_current_size(*window);
    EXPECT_EQ(access.frame().rect(access.logo1()).left, 9540);

    // Wider by 600 twips (40 pixels): logos, frame and view follow; the buttons stay.
    const TwipsRect back_before = access.frame().rect(access.cmdBack());
    window->resize(738 + 40, 612);
    ASSERT_TRUE(spin_until([&] { return access.client_area().get_width() == 778; }));
    expect_laid_out_for_current_size(*window);
    EXPECT_EQ(access.frame().rect(access.logo1()).left, 9540 + 600);
    EXPECT_EQ(access.frame().rect(access.cmdBack()), back_before);

    // Minimized: nothing moves. Restored: the rule runs for the restored size.
    const TwipsRect view_before = access.client_area().rect(access.view_widget());
    window->iconify();
    ASSERT_TRUE(spin_until([&] { return access.minimized(); }));
    x_round_trip();  // whatever the X server said of it has been handled
    EXPECT_EQ(access.client_area().rect(access.view_widget()), view_before);
    window->present();
    ASSERT_TRUE(spin_until([&] { return !access.minimized(); }));
    x_round_trip();
    ASSERT_TRUE(wait_for_frames(*window));
    expect_laid_out_for_current_size(*window);
}

TEST_F(MainWindowTest, WindowShrinksBelowItsControlsWithoutWarnings) {
    TWK_REQUIRE_REDRAWS();  // waits for the window to be drawn
    auto window = open();
    show(*window);
    MainWindowTestAccess access(*window);
    ASSERT_TRUE(spin_until([&] { return access.maximized(); }));
    window->unmaximize();
    ASSERT_TRUE(spin_until([&] { return access.client_area().get_width() == 738; }));
    window->resize(60, 40);
    ASSERT_TRUE(spin_until([&] { return access.client_area().get_width() <= 100; }))
        << access.client_area().get_width();
    ASSERT_TRUE(wait_for_frames(*window));  // laid out and drawn at that size
    ASSERT_TRUE(spin_until_idle());
    const TwipsRect view = access.client_area().rect(access.view_widget());
    EXPECT_GE(view.width, 0);
    EXPECT_GE(view.height, 0);
    EXPECT_LT(access.frame().rect(access.logo1()).left, 0);
    EXPECT_TRUE(m_log.problems().empty()) << m_log.problems().front();
}

TEST_F(MainWindowTest, TheSkinDressesTheWindow) {
    TWK_REQUIRE_REDRAWS();  // waits for the window to be drawn
    auto window = open();
    show(*window);
    MainWindowTestAccess access(*window);
    EXPECT_TRUE(window->get_style_context()->has_class("tw-skinned"));
    const Rendering shot = render(*window);
    // Between Home (ends at 4215 twips) and the picker (starts at 4320) lies bare header panel.
    const int x = 4270 / 15;
    const int y = (-70 + 710) / 2 / 15;
    EXPECT_TRUE(near_colour(shot.rgb(x, y), 0x9AB6C2, 24))
        << std::hex << "header colour " << shot.rgb(x, y);
}

TEST_F(MainWindowTest, HeaderClipsTheLogos) {
    TWK_REQUIRE_X();  // what is on screen, read back from the X server
    auto window = open();
    show(*window);
    MainWindowTestAccess access(*window);
    // At rest the second logo stands below the frame (Top 800 twips in a frame 780 high): the
    // frame cuts it off, so the screen shows the same with the logo hidden.
    ASSERT_TRUE(spin_until([&] { return access.title() == start_page_title && at_rest(access); }));
    const int frame_bottom = access.frame().get_height();
    EXPECT_EQ(frame_bottom, 52);
    ASSERT_GE(access.frame().rect(access.logo2()).top, 780);
    // The frame draws into a window of its own, its own size, which cuts off what lies outside.
    ASSERT_TRUE(access.frame().get_has_window());
    EXPECT_EQ(access.frame().get_window()->get_width(), access.frame().get_width());
    EXPECT_EQ(access.frame().get_window()->get_height(), frame_bottom);
    const Gdk::Rectangle logo = box_in_window(access.logo2());
    ASSERT_GT(logo.get_width(), 0);
    // The view, which lies there and paints when it will, out of the way: the client area's
    // plain background shows any logo pixel the frame let through.
    access.view_widget().hide();
    auto on_screen_now = [&] {
        EXPECT_TRUE(wait_for_frames(*window));
        x_round_trip();  // what was drawn has reached the X server
        return screenshot(*window);
    };
    const Screenshot with_logo = on_screen_now();
    access.logo2().hide();
    const Screenshot without_logo = on_screen_now();
    access.logo2().show();
    access.view_widget().show();
    ASSERT_EQ(with_logo.width, without_logo.width);
    ASSERT_EQ(with_logo.height, without_logo.height);
    int compared = 0, differing = 0;
    for (int y = logo.get_y(); y < logo.get_y() + logo.get_height(); ++y) {
        for (int x = logo.get_x(); x < logo.get_x() + logo.get_width(); ++x) {
            if (with_logo.contains(x, y)) {
                ++compared;
                differing += with_logo.at(x, y) != without_logo.at(x, y);
            }
        }
    }
    EXPECT_GT(compared, 0);
    EXPECT_EQ(differing, 0) << "pixels of the logo drawn below the frame";
}

}  // namespace
}  // namespace tradewick
