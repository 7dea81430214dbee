// A HiDPI screen. The scale is chosen as GTK starts, so the test runs this very test again in a
// process of its own with GDK_SCALE=2, on the same display: the layout doubles and the logo and
// the skin's pictures stay crisp.
#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "main_window/layout.h"
#include "program_run.h"
#include "shopper_fixture.h"
#include "x_screen.h"

namespace tradewick {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr const char* hidpi_child_variable = "TWK_HIDPI_CHILD";

void hidpi_checks() {
    LogWatch log;
    auto portal = start_portal(test_pages_dir());
    TempDir dir;
    write_program_files(dir.path(), "Books\r\n");
    auto window =
        std::make_unique<MainWindow>(MainWindowSettings{portal->base_url(), dir.path().string()});
    MainWindowTestAccess access(*window);
    ASSERT_TRUE(show_at_rest(*window, shopper_home_title));
    ASSERT_TRUE(wait_for_frames(*window, 3));
    x_round_trip();  // what was drawn has reached the X server

    const int scale = window->get_scale_factor();
    ASSERT_EQ(scale, 2);

    // The layout keeps its twips: every header control stands at its designed place in
    // logical pixels, and so at twice that in device pixels.
    struct Control {
        const char* name;
        Gtk::Widget* widget;
        TwipsRect rect;
    };
    const Control controls[] = {
        {"cmdBack", &access.cmdBack(), design::cmdBack},
        {"cmdForward", &access.cmdForward(), design::cmdForward},
        {"cmdHome", &access.cmdHome(), design::cmdHome},
        {"cboCat", &access.cboCat(), design::cboCat},
        {"mnuHelp", &access.mnuHelp(), design::mnuHelp},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        const Gdk::Rectangle in_frame = bounds_in(*c.widget, access.frame());
        EXPECT_EQ(in_frame.get_x(), std::lround(c.rect.left / twips_per_pixel));
        EXPECT_EQ(in_frame.get_y(), std::lround(c.rect.top / twips_per_pixel));
        EXPECT_EQ(in_frame.get_width(), std::lround(c.rect.width / twips_per_pixel));
        EXPECT_EQ(in_frame.get_height(), std::lround(c.rect.height / twips_per_pixel));
    }
    const Screenshot shot = screenshot(*window);
    ASSERT_GT(shot.width, 0);
    // The window's X window holds twice its logical size in pixels (GDK rounds an odd one).
    EXPECT_NEAR(shot.width, window->get_window()->get_width() * scale, scale);
    EXPECT_NEAR(shot.height, window->get_window()->get_height() * scale, scale);
    const Gdk::Rectangle header = box_in_window(access.frame());
    EXPECT_EQ(header.get_width(), access.frame().get_width() * scale);
    EXPECT_EQ(header.get_height(), access.frame().get_height() * scale);

    // The logo's own pixels (its transparent ones show the box's background) are drawn as whole
    // 2 x 2 blocks, each the colour of its pixel in the picture.
    const auto picture = Gdk::Pixbuf::create_from_resource("/org/tradewick/images/logo.gif");
    const int lw = picture->get_width(), lh = picture->get_height();
    const int channels = picture->get_n_channels(), stride = picture->get_rowstride();
    const guint8* logo = picture->get_pixels();  // R, G, B and, with alpha, A; not premultiplied
    const Gdk::Rectangle box = box_in_window(access.logo1());
    ASSERT_EQ(box.get_width(), lw * scale);
    ASSERT_EQ(box.get_height(), lh * scale);
    const int x0 = box.get_x(), y0 = box.get_y();
    int blocks = 0, opaque = 0, broken_blocks = 0, wrong_colours = 0;
    std::set<unsigned> colours;
    for (int y = 0; y < lh; ++y) {
        for (int x = 0; x < lw; ++x) {
            const int sx = x0 + x * scale, sy = y0 + y * scale;
            if (sx + 1 >= shot.width || sy + 1 >= shot.height || sy < 0 || sx < 0) {
                continue;
            }
            ++blocks;
            const guint8* p = logo + static_cast<std::size_t>(y) * stride + x * channels;
            if (channels == 4 && p[3] != 255) {
                continue;
            }
            ++opaque;
            const unsigned c = shot.at(sx, sy);
            colours.insert(c);
            if (shot.at(sx + 1, sy) != c || shot.at(sx, sy + 1) != c ||
                shot.at(sx + 1, sy + 1) != c) {
                ++broken_blocks;
            }
            const unsigned want = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
            if (!near_colour(c, want, 8)) {
                ++wrong_colours;
            }
        }
    }
    EXPECT_EQ(blocks, lw * lh) << "the logo lies outside the window";
    EXPECT_GT(opaque, lw * lh / 4);
    EXPECT_EQ(broken_blocks, 0) << "of " << blocks << " pixels, smoothed across their blocks";
    EXPECT_EQ(wrong_colours, 0);
    EXPECT_GT(colours.size(), 4u) << "the logo was not drawn";

    // The skin's pictures are as sharp: the Back button's 6 x 6 corner and the header panel's
    // 8 x 8 lower left corner, drawn pixel by pixel from their images, show whole 2 x 2 blocks.
    // Pixels the image leaves partly transparent show what lies below, so only opaque ones
    // count.
    struct Corner {
        const char* name;
        int x, y;  // top left of the corner, in device pixels
        int size;  // in image pixels
        const SkinImage* image;
        uint32_t ix, iy;  // the corner's top left in the image
    };
    const auto& skin = window->skin().data();
    const auto* button_image = skin.find_image("galaxy-button.bmp");
    const auto* panel_image = skin.find_image("galaxy.bmp");
    ASSERT_TRUE(button_image && panel_image);
    const Gdk::Rectangle back = box_in_window(access.cmdBack());
    const Corner corners[] = {
        {"Back button", back.get_x(), back.get_y(), 6, button_image, 0, 0},
        {"header panel", header.get_x(), header.get_y() + header.get_height() - 8 * scale, 8,
         panel_image, 0, panel_image->height - 8},
    };
    for (const Corner& c : corners) {
        SCOPED_TRACE(c.name);
        int broken = 0;
        std::set<unsigned> seen;
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x) {
                const int sx = c.x + x * scale, sy = c.y + y * scale;
                ASSERT_TRUE(sx >= 0 && sy >= 0 && sx + 1 < shot.width && sy + 1 < shot.height);
                const auto& px = c.image->rgba;
                if (px[((c.iy + y) * size_t{c.image->width} + c.ix + x) * 4 + 3] != 255) {
                    continue;
                }
                const unsigned v = shot.at(sx, sy);
                seen.insert(v);
                if (shot.at(sx + 1, sy) != v || shot.at(sx, sy + 1) != v ||
                    shot.at(sx + 1, sy + 1) != v) {
                    ++broken;
                }
            }
        }
        EXPECT_GT(seen.size(), 2u) << "no picture there";
        EXPECT_EQ(broken, 0) << "of " << c.size * c.size << " pixels, smoothed across their blocks";
    }

    window.reset();
    spin_until_idle();
    EXPECT_TRUE(log.problems().empty()) << log.problems().front();
}

TEST(ShopperHiDpi, AtScaleTwoTheLayoutDoublesAndTheLogoAndSkinStayCrisp) {
    TWK_REQUIRE_X();  // GDK_SCALE is X11's, and the pixels are read from the X server
    if (std::getenv(hidpi_child_variable)) {
        hidpi_checks();
        return;
    }
    TempDir out;
    const auto test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    ChildProcess child({fs::read_symlink("/proc/self/exe").string(), filter},
                       environment_with({{"GDK_SCALE", "2"}, {hidpi_child_variable, "1"}}),
                       out.path() / "stdout", out.path() / "stderr");
    ASSERT_TRUE(child.started());
    const auto status = child.exit_status(90s);
    ASSERT_TRUE(status.has_value()) << "the scale 2 run did not end";
    EXPECT_EQ(*status, 0) << read_text_file(out.path() / "stdout") << "\n"
                          << read_text_file(out.path() / "stderr");
}

}  // namespace
}  // namespace tradewick
