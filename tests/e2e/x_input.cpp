/*
 * Sends input by running xdotool as a child process while this process's main loop keeps turning,
 * because the windows under test live here and must answer the X server meanwhile. Key presses and
 * pointer moves both end in run_program, which turns the child's ending into a number. Failed
 * assertions in press_keys and mouse_at leave only that helper, so the calling test runs on.
 */
#include "x_input.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>

#include "harness.h"

// Last: X11's macros (None, Bool) would break the headers above.
#include <gdk/gdkx.h>

namespace tradewick::e2e {

int run_program(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    GPid pid = 0;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would reap the child itself and the watch below could
    // not get its status.
    if (!g_spawn_async(nullptr, argv.data(), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                       nullptr, &pid, nullptr)) {
        return -1;
    }
    // Shared with the watch, which may outlive a wait that gave up.
    auto result = std::make_shared<std::optional<int>>();
    g_child_watch_add_full(
        G_PRIORITY_DEFAULT, pid,
        [](GPid child, gint wait_status, gpointer data) {
            auto& r = **static_cast<std::shared_ptr<std::optional<int>>*>(data);
            // Exit code 0 gives 0; any other ending, say exit code 2 or a signal, gives 1.
            r = g_spawn_check_wait_status(wait_status, nullptr) ? 0 : 1;
            g_spawn_close_pid(child);
        },
        new std::shared_ptr<std::optional<int>>(result),
        [](gpointer data) { delete static_cast<std::shared_ptr<std::optional<int>>*>(data); });
    spin_until([&] { return result->has_value(); }, 30s);
    return result->value_or(-1);
}

void x_round_trip() {
    // False keeps the events XSync brings in queued for the main loop; True would discard them.
    XSync(gdk_x11_display_get_xdisplay(gdk_display_get_default()), False);
    spin_until_idle();
}

std::string x_window_of(Gtk::Widget& widget) {
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget.gobj()));
    return window ? std::to_string(gdk_x11_window_get_xid(window)) : "0";
}

std::string x_property(Gtk::Window& window, const std::string& name) {
    const std::string command = "xprop -id " + x_window_of(window) + " " + name;
    gchar* out = nullptr;
    gint status = 0;
    std::string text;
    if (g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr) &&
        g_spawn_check_wait_status(status, nullptr)) {
        text = out;
    }
    g_free(out);
    return text;
}

void press_keys(Gtk::Window& window, const std::string& keys) {
    ASSERT_EQ(run_program({"xdotool", "windowactivate", "--sync", x_window_of(window)}), 0);
    std::vector<std::string> args{"xdotool", "key", "--clearmodifiers"};
    // Splits at white space: "Tab Return" becomes two presses in order, "ctrl+f" stays one chord.
    std::istringstream each(keys);
    for (std::string key; each >> key;) {
        args.push_back(key);
    }
    ASSERT_EQ(run_program(args), 0);
}

void mouse_at(Gtk::Widget& widget, double x, double y, const std::vector<std::string>& then) {
    GtkWidget* top = gtk_widget_get_toplevel(widget.gobj());
    int tx = 0, ty = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(widget.gobj(), top, static_cast<int>(x),
                                                 static_cast<int>(y), &tx, &ty))
        << "the widget is not in a window";
    // The X server counts device pixels.
    const int scale = gtk_widget_get_scale_factor(top);
    // With scale 2, a point (5, 5) in a widget at (10, 20) of its toplevel becomes (30, 50).
    std::vector<std::string> args{"xdotool",
                                  "mousemove",
                                  "--window",
                                  x_window_of(widget),
                                  std::to_string(tx * scale),
                                  std::to_string(ty * scale)};
    // Appended to the same xdotool call, so no wait in this process comes between the move and
    // what follows.
    args.insert(args.end(), then.begin(), then.end());
    ASSERT_EQ(run_program(args), 0);
}

void click_middle(Gtk::Widget& widget) {
    mouse_at(widget, widget.get_allocated_width() / 2.0, widget.get_allocated_height() / 2.0,
             {"click", "1"});
}

}  // namespace tradewick::e2e
