// Shows a window as the program does, then leaves one object of ours behind from an idle
// callback of the main loop. The leak check must report it: everything of ours runs inside
// such callbacks, so a suppression that matched the loop itself would hide all our leaks.
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct ForgottenOrder {
    char reference[48];
};

// Written through, so the allocation cannot be left out; cleared, so nothing points at it.
ForgottenOrder* volatile g_order = nullptr;

[[gnu::noinline]] void forget_an_order() {
    g_order = new ForgottenOrder{};
    g_order = nullptr;
}

gboolean on_idle(gpointer loop) {
    forget_an_order();
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

gboolean on_too_late(gpointer) {
    std::fprintf(stderr, "leak_probe: the window was not shown in time\n");
    std::_Exit(2);
}

}  // namespace

int main() {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), gtk_label_new("Forgotten order"));
    // Once it is on screen, the callback runs after the first frame is drawn.
    g_signal_connect_swapped(
        window, "map", G_CALLBACK(+[](GMainLoop* main_loop) { g_idle_add(on_idle, main_loop); }),
        loop);
    g_timeout_add_seconds(30, on_too_late, nullptr);
    gtk_widget_show_all(window);
    g_main_loop_run(loop);

    gtk_widget_destroy(window);
    g_main_loop_unref(loop);
    return 0;
}
