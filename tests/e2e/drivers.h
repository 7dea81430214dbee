// The driver of a test as its parameter: one test body per behaviour, run once with real input
// through the X server (what a user does, as the toolkit sees it) and once from inside this
// process (which every display allows, Wayland's too).
#pragma once

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <ostream>
#include <string>

#include "harness.h"

namespace tradewick::e2e {

enum class Driver {
    x_input,     // xdotool through the X server's XTEST extension
    in_process,  // the toolkit's own signals and synthesised key events
};

/// The driver's name in a test's output.
inline void PrintTo(Driver driver, std::ostream* out) {
    *out << (driver == Driver::x_input ? "X input" : "in process");
}

/// Both drivers, for INSTANTIATE_TEST_SUITE_P.
inline const auto all_drivers = testing::Values(Driver::x_input, Driver::in_process);

/// "XInput" or "InProcess", the name of a test's instance.
std::string driver_name(const testing::TestParamInfo<Driver>& info);

/// True when `driver` can reach the display: X input needs an X server.
bool driver_available(Driver driver);

/// Skips the test (from a fixture's SetUp or a test body) when `driver` cannot reach the display.
#define TWK_SKIP_UNLESS_AVAILABLE(driver)                  \
    do {                                                   \
        if (!::tradewick::e2e::driver_available(driver)) { \
            GTEST_SKIP() << "X input needs an X display";  \
        }                                                  \
    } while (false)

/// True when keys sent by `driver` reach the windows as a keyboard's do: X input needs an X
/// display, and the toolkit matches keys made in this process to its key bindings (Tab and the
/// like) through the keyboard's map, which a display without a keyboard lacks.
bool keys_reach(Driver driver);

/// Skips the test when keys sent by `driver` cannot reach the windows (see keys_reach).
#define TWK_SKIP_UNLESS_KEYS_REACH(driver)                                 \
    do {                                                                   \
        if (!::tradewick::e2e::keys_reach(driver)) {                       \
            GTEST_SKIP() << "this display has no keyboard for these keys"; \
        }                                                                  \
    } while (false)

/// Skips the test unless the display is X: for what only the X server shows (its pixels, the
/// window manager's properties).
#define TWK_REQUIRE_X()                                                               \
    do {                                                                              \
        if (!::tradewick::e2e::driver_available(::tradewick::e2e::Driver::x_input)) { \
            GTEST_SKIP() << "needs an X display";                                     \
        }                                                                             \
    } while (false)

/// Skips the test on a display whose compositor draws a window's first frame only: the headless
/// Wayland compositor here, which has no input devices, answers no later frame, so a wait for a
/// window to be drawn again would never end there.
#define TWK_REQUIRE_REDRAWS()                                                    \
    do {                                                                         \
        if (::tradewick::e2e::on_wayland()) {                                    \
            GTEST_SKIP() << "this compositor draws a window's first frame only"; \
        }                                                                        \
    } while (false)

/// Presses `button` of `window`: a pointer click in its middle, or its "clicked" signal.
void press(Driver driver, Gtk::Window& window, Gtk::Button& button);

/// Presses `keys` ("alt+a", "Tab shift+Tab") with `window` active.
void keys(Driver driver, Gtk::Window& window, const std::string& keys);

}  // namespace tradewick::e2e
