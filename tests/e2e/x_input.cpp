/*
 * Input is made by running xdotool as a child process while the default main loop keeps turning.
 * The key and mouse helpers build a command line around the X window id and fail the test unless
 * the program ends with 0. That status says xdotool has finished, not that this process has
 * handled the events, so a round trip to the server has to follow where a test depends on them.
 */
#include "x_input.h"

#include <glib.h>
#include <gtest/gtest.h>

// After gtest: X11's macros (None, Bool) would break its headers.
#include <gdk/x11/gdkx.h>

#include <memory>
#include <optional>

#include "harness.h"

namespace tradewick::e2e {

int run_program(const std::vector<std::string>& args) {
    // The pointers borrow the strings in `args`, which outlive the spawn; the null added last ends
    // the array.
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    GPid pid = 0;
    // Without DO_NOT_REAP_CHILD GLib would collect the child itself, and the watch below would
    // have no status to read.
    if (!g_spawn_async(nullptr, argv.data(), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                       nullptr, &pid, nullptr)) {
        return -1;
    }
    // Shared with the watch, which may outlive a wait that gave up.
    auto result = std::make_shared<std::optional<int>>();
    // The heap-held shared_ptr is the watch's own reference; the destroy notify frees it once the
    // watch is gone.
    g_child_watch_add_full(
        G_PRIORITY_DEFAULT, pid,
        [](GPid child, gint wait_status, gpointer data) {
            auto& r = **static_cast<std::shared_ptr<std::optional<int>>*>(data);
            // An exit status of 3 and death by a signal both become 1.
            r = g_spawn_check_wait_status(wait_status, nullptr) ? 0 : 1;
            g_spawn_close_pid(child);
        },
        new std::shared_ptr<std::optional<int>>(result),
        [](gpointer data) { delete static_cast<std::shared_ptr<std::optional<int>>*>(data); });
    spin_until([&] { return result->has_value(); }, 30s);
    return result->value_or(-1);
}

void x_round_trip() {
    // False leaves the events XSync brings in on the queue, where GDK then finds them; True would
    // throw them away.
    XSync(gdk_x11_display_get_xdisplay(gdk_display_get_default()), False);
    spin_until_idle();
}

std::string x_window_of(Gtk::Widget& widget) {
    GdkSurface* surface = gtk_native_get_surface(gtk_widget_get_native(widget.gobj()));
    return std::to_string(gdk_x11_surface_get_xid(surface));
}

void press_keys(Gtk::Window& window, const std::string& keys) {
    ASSERT_EQ(run_program({"xdotool", "windowactivate", "--sync", x_window_of(window)}), 0);
    ASSERT_EQ(run_program({"xdotool", "key", "--clearmodifiers", keys}), 0);
}

void mouse_at(Gtk::Widget& widget, double x, double y, const std::vector<std::string>& then) {
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    graphene_point_t in{static_cast<float>(x), static_cast<float>(y)};
    graphene_point_t out;
    // The point goes from widget to native widget, then by the surface's offset to the window:
    // 10.6 with an offset of 14 is 24.6, cut to 24.
    ASSERT_TRUE(gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native), &in, &out));
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    std::vector<std::string> args{"xdotool",
                                  "mousemove",
                                  "--window",
                                  x_window_of(widget),
                                  std::to_string(static_cast<int>(out.x + dx)),
                                  std::to_string(static_cast<int>(out.y + dy))};
    args.insert(args.end(), then.begin(), then.end());
    ASSERT_EQ(run_program(args), 0);
}

}  // namespace tradewick::e2e
