/*
 * Carries out a test's clicks and keys, and checks beforehand whether they can work, either
 * through the X server or inside this process, as the given Driver says.
 */
#include "drivers.h"

#include "harness.h"
#include "x_input.h"

namespace tradewick::e2e {

std::string driver_name(const testing::TestParamInfo<Driver>& info) {
    // GoogleTest takes only letters, digits and underscores in this name, so it cannot have
    // PrintTo's spaces.
    return info.param == Driver::x_input ? "XInput" : "InProcess";
}

bool driver_available(Driver driver) {
    return driver == Driver::in_process || !on_wayland();
}

bool keys_reach(Driver driver) {
    if (driver == Driver::x_input) {
        return !on_wayland();
    }
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    // A display without any seat gives null here, which counts as no keyboard.
    return seat && gdk_seat_get_keyboard(seat);
}

void press(Driver driver, Gtk::Window& window, Gtk::Button& button) {
    if (driver == Driver::x_input) {
        // A failure returns from this function alone, before the click; the calling test goes on.
        ASSERT_EQ(run_program({"xdotool", "windowactivate", "--sync", x_window_of(window)}), 0);
        click_middle(button);
    } else {
        click(button);
    }
}

void keys(Driver driver, Gtk::Window& window, const std::string& keys) {
    if (driver == Driver::x_input) {
        press_keys(window, keys);
    } else {
        send_keys(window, keys);
    }
}

}  // namespace tradewick::e2e
