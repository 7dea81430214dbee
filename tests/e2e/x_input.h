// Real input through the X server (xdotool, XTEST), for tests that need the toolkit to see
// what a user does: key presses, pointer moves, clicks.
#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

namespace tradewick::e2e {

/// Runs a program (found on PATH) and spins the main loop until it ends, so windows and
/// portal servers in this process go on answering meanwhile. Its exit status; -1 when it did
/// not start or did not end within 30 s.
int run_program(const std::vector<std::string>& args);

/// A round trip to the X server, then the main loop run until idle: every event the server
/// had for this process by then, input that xdotool sent included, has been handled.
void x_round_trip();

/// The X window id of the window `widget` is in, as xdotool takes it.
std::string x_window_of(Gtk::Widget& widget);

/// A property of `window`'s X window as xprop prints it ("_NET_WM_STATE(ATOM) = ..."); empty
/// when xprop failed.
std::string x_property(Gtk::Window& window, const std::string& name);

/// Makes `window` active, then presses `keys` ("ctrl+f", "Tab Return") on the keyboard.
void press_keys(Gtk::Window& window, const std::string& keys);

/// Moves the pointer to (x, y) of `widget`, in logical pixels, then runs the xdotool commands
/// in `then` there ({"click", "1"}).
void mouse_at(Gtk::Widget& widget, double x, double y, const std::vector<std::string>& then);

/// A left click by the pointer in the middle of `widget`.
void click_middle(Gtk::Widget& widget);

}  // namespace tradewick::e2e
