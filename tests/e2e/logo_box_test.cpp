// The logo boxes on screen: the logo on the desktop's window colour, not on the header panel.
#include <gtest/gtest.h>

#include <gdkmm/pixbuf.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers.h"
#include "harness.h"
#include "window_access.h"
#include "x_input.h"
#include "x_screen.h"

namespace tradewick {
namespace {

using namespace e2e;

unsigned rgb_of(const GdkRGBA& c) {
    auto channel = [](double v) { return static_cast<unsigned>(v * 255.0 + 0.5); };
    return (channel(c.red) << 16) | (channel(c.green) << 8) | channel(c.blue);
}

TEST(LogoBox, TransparentPixelsOfTheLogoShowTheWindowColour) {
    TWK_REQUIRE_X();
    // Locals go in reverse order, so when an ASSERT returns early the window goes before the
    // portal, its directory and the log.
    LogWatch log;
    auto portal = start_portal();
    TempDir dir;
    dir.write("twk.cat", "Books\r\n");
    dir.write("help.htm", "<title>Help</title>");
    auto window =
        std::make_unique<MainWindow>(MainWindowSettings{portal->base_url(), dir.path().string()});
    MainWindowTestAccess access(*window);
    window->present();
    // The logos must stand at their rest places, since the box measured below has to match the
    // screenshot.
    ASSERT_TRUE(spin_until([&] {
        return window->get_mapped() && !access.timer_enabled() && !access.view().busy() &&
               access.logo_tops() == rest_logo_tops;
    }));
    ASSERT_TRUE(wait_for_frames(*window, 3));
    x_round_trip();

    GdkRGBA window_colour{};
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(access.logo1().gobj()));
    ASSERT_TRUE(gtk_style_context_lookup_color(style, "theme_base_color", &window_colour));
    const unsigned want = rgb_of(window_colour);

    const auto logo = Gdk::Pixbuf::create_from_resource("/org/tradewick/images/logo.gif");
    // The alpha lookup below reads a fourth byte per pixel, which is there only with an alpha
    // channel.
    ASSERT_TRUE(logo->get_has_alpha());
    const int lw = logo->get_width(), lh = logo->get_height();
    // Rows are stepped by the rowstride, which may exceed width times channels because of padding.
    const auto alpha = [&](int x, int y) {
        return logo->get_pixels()[static_cast<std::ptrdiff_t>(y) * logo->get_rowstride() +
                                  x * logo->get_n_channels() + 3];
    };

    const Screenshot shot = screenshot(*window);
    const Gdk::Rectangle box = box_in_window(access.logo1());
    const Gdk::Rectangle frame = box_in_window(access.frame());
    // At equal sizes, logo pixel (x, y) is screen pixel (box x + x, box y + y), with no scaling.
    ASSERT_EQ(box.get_width(), lw);
    ASSERT_EQ(box.get_height(), lh);
    int transparent = 0, wrong = 0;
    unsigned first_wrong = 0;
    for (int y = 0; y < lh; ++y) {
        for (int x = 0; x < lw; ++x) {
            const int sx = box.get_x() + x;
            const int sy = box.get_y() + y;
            // The frame cuts the box's lower edge off.
            if (!shot.contains(sx, sy) || sy >= frame.get_y() + frame.get_height()) {
                continue;
            }
            if (alpha(x, y) != 0) {
                continue;
            }
            ++transparent;
            if (!near_colour(shot.at(sx, sy), want, 2)) {
                first_wrong = first_wrong ? first_wrong : shot.at(sx, sy);
                ++wrong;
            }
        }
    }
    // Without this, a logo wholly cut off would pass with nothing compared. A 100 x 50 logo would
    // need over 500 transparent pixels.
    EXPECT_GT(transparent, lw * lh / 10) << "the logo has hardly a transparent pixel on screen";
    EXPECT_EQ(wrong, 0) << "of " << transparent << " transparent pixels; one shows " << std::hex
                        << first_wrong << ", not " << want;
    // The window is destroyed and the main loop drained first, so problems logged during teardown
    // count too.
    window.reset();
    spin_until_idle();
    EXPECT_TRUE(log.problems().empty()) << log.problems().front();
}

}  // namespace
}  // namespace tradewick
