// The rendering choice as the program makes it, before GTK starts, against what GDK itself says
// about this display's OpenGL once it has started.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "components/rendering.h"

namespace tradewick::components {
namespace {

// Asked in main(), before GTK starts: what the probe's child said, and whether the user had
// chosen GTK's renderer.
std::optional<std::string> g_child_answer;
bool g_user_renderer = false;

// GDK's own answer in this process, the way the program once asked it.
std::optional<std::string> gdk_gl_renderer() {
    GError* error = nullptr;
    GdkGLContext* context = gdk_display_create_gl_context(gdk_display_get_default(), &error);
    std::optional<std::string> name;
    if (context && gdk_gl_context_realize(context, &error)) {
        gdk_gl_context_make_current(context);
        if (const auto* s = reinterpret_cast<const char*>(glGetString(GL_RENDERER)); s && *s) {
            name = s;
        }
        gdk_gl_context_clear_current();
    }
    g_clear_error(&error);
    g_clear_object(&context);
    return name;
}

bool software(const std::optional<std::string>& renderer) {
    return !renderer || is_software_renderer(*renderer);
}

TEST(Rendering, TheChildSaysWhatGdkSaysInTheProcess) {
    EXPECT_EQ(g_child_answer, gdk_gl_renderer());
}

TEST(Rendering, OnlySoftwareDevicesMeanGdkDrawsOnTheCpu) {
    if (!only_software_opengl_devices()) {
        GTEST_SKIP() << "this machine has an OpenGL device that is not the software one";
    }
    EXPECT_TRUE(software(gdk_gl_renderer())) << gdk_gl_renderer().value_or("(none)");
}

TEST(Rendering, TheChosenPathReachesTheWindows) {
    const RenderingPath expected = !g_user_renderer && software(gdk_gl_renderer())
                                       ? RenderingPath::software
                                       : RenderingPath::gpu;
    EXPECT_EQ(rendering_path(), expected);
    EXPECT_STREQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), "true");
    if (expected == RenderingPath::software) {
        EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");
        EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");
    }
    // GTK draws a window the way the choice says.
    GtkWidget* window = gtk_window_new();
    gtk_widget_realize(window);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    ASSERT_NE(renderer, nullptr);
    if (expected == RenderingPath::software) {
        EXPECT_STREQ(G_OBJECT_TYPE_NAME(renderer), "GskCairoRenderer");
    } else if (!g_user_renderer) {
        EXPECT_STRNE(G_OBJECT_TYPE_NAME(renderer), "GskCairoRenderer");
    }
    gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace tradewick::components

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "These tests need a display; run them through with_display.sh.\n");
        return 1;
    }
    tradewick::components::g_user_renderer = std::getenv("GSK_RENDERER") != nullptr;
    tradewick::components::choose_rendering_path();
    tradewick::components::g_child_answer = tradewick::components::ask_display_gl_renderer();
    gtk_init();
    return RUN_ALL_TESTS();
}
