// The end-to-end tests run real windows in this process, on the display the launcher made.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include "harness.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "These tests need a display; run them through with_display.sh "
                     "(X) or with_wayland.sh (Wayland).\n");
        return 1;
    }
    // Before GTK starts its threads.
    tradewick::e2e::keep_settings_in_memory();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "GTK cannot open the display.\n");
        return 1;
    }
    Gtk::Main::init_gtkmm_internals();
    return RUN_ALL_TESTS();
}
