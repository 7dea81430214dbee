// The logo boxes on screen: the logo on the desktop's window colour, not on the header panel.
#include <gtest/gtest.h>

#include <gdkmm/texture.h>

#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "window_access.h"
#include "x_input.h"
#include "x_screen.h"

namespace tradewick {
namespace {

using namespace e2e;

// Turns GTK's 0 to 1 channels into the 0xRRGGBB form that near_colour() compares; alpha is
// dropped. Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, or 0x80.
unsigned rgb_of(const GdkRGBA& c) {
    auto channel = [](float v) { return static_cast<unsigned>(v * 255.0f + 0.5f); };
    return (channel(c.red) << 16) | (channel(c.green) << 8) | channel(c.blue);
}

TEST(LogoBox, TransparentPixelsOfTheLogoShowTheWindowColour) {
    // Made before the window, so that warnings from its construction count too.
    LogWatch log;
    auto portal = start_portal();
    TempDir dir;
    dir.write("twk.cat", "Books\r\n");
    dir.write("help.htm", "<title>Help</title>");
    auto window =
        std::make_unique<MainWindow>(MainWindowSettings{portal->base_url(), dir.path().string()});
    MainWindowTestAccess access(*window);
    window->present();
    // The box is measured and photographed below, so loading must be over and the logos back in
    // their resting places.
    ASSERT_TRUE(spin_until([&] {
        return window->get_mapped() && !access.timer_enabled() && !access.view().busy() &&
               access.logo_tops() == rest_logo_tops;
    }));
    ASSERT_TRUE(wait_for_frames(*window, 3));
    x_round_trip();

    GdkRGBA window_colour{};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(access.logo1().gobj()));
    // A theme that doesn't define this colour name ends the test here, as there would be nothing
    // to compare with.
    ASSERT_TRUE(gtk_style_context_lookup_color(style, "theme_base_color", &window_colour));
    G_GNUC_END_IGNORE_DEPRECATIONS
    const unsigned want = rgb_of(window_colour);

    auto texture = Gdk::Texture::create_from_resource("/org/tradewick/images/logo.gif");
    const int lw = texture->get_width(), lh = texture->get_height();
    std::vector<guchar> logo(static_cast<std::size_t>(lw) * lh * 4);
    texture->download(logo.data(), static_cast<gsize>(lw) * 4);  // premultiplied B, G, R, A

    const Screenshot shot = screenshot(window->get_surface()->gobj());
    const graphene_rect_t box = box_in_surface(access.logo1());
    const graphene_rect_t frame = box_in_surface(access.frame());
    // The loop pairs logo pixel (x, y) with the screen pixel at the same offset in the box, which
    // holds only if the logo is drawn unscaled.
    ASSERT_EQ(static_cast<int>(box.size.width), lw);
    ASSERT_EQ(static_cast<int>(box.size.height), lh);
    int transparent = 0, wrong = 0;
    unsigned first_wrong = 0;
    for (int y = 0; y < lh; ++y) {
        for (int x = 0; x < lw; ++x) {
            const int sx = static_cast<int>(box.origin.x) + x;
            const int sy = static_cast<int>(box.origin.y) + y;
            // The frame cuts the box's lower edge off.
            if (!shot.contains(sx, sy) || sy >= frame.origin.y + frame.size.height) {
                continue;
            }
            // Alpha is the fourth byte: in a logo 10 wide, pixel (2, 1) has it at (10 + 2) * 4 + 3
            // = 51. Only fully transparent pixels are compared.
            if (logo[(static_cast<std::size_t>(y) * lw + x) * 4 + 3] != 0) {
                continue;
            }
            ++transparent;
            if (!near_colour(shot.at(sx, sy), want, 2)) {
                first_wrong = first_wrong ? first_wrong : shot.at(sx, sy);
                ++wrong;
            }
        }
    }
    // Without this, a logo wholly hidden or opaque would pass with no pixel compared.
    EXPECT_GT(transparent, lw * lh / 10) << "the logo has hardly a transparent pixel on screen";
    EXPECT_EQ(wrong, 0) << "of " << transparent << " transparent pixels; one shows " << std::hex
                        << first_wrong << ", not " << want;
    // The window goes before the log is read, so that warnings from its teardown and from work
    // left to the main loop are caught.
    window.reset();
    spin_until_idle();
    EXPECT_TRUE(log.problems().empty()) << log.problems().front();
}

}  // namespace
}  // namespace tradewick
