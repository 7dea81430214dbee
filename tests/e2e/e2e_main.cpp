// The end-to-end tests run real windows in this process, on the display the launcher made.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "components/rendering.h"
#include "harness.h"

#include <cstdlib>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "These tests need a display; run them through with_display.sh "
                     "(X) or with_wayland.sh (Wayland).\n");
        return 1;
    }
    // Drawn the way the program would draw on this machine, chosen as it chooses: before GTK
    // starts its threads.
    tradewick::components::choose_rendering_path();
    tradewick::e2e::keep_settings_in_memory();
    gtk_init();
    Gtk::init_gtkmm_internals();
    return RUN_ALL_TESTS();
}
