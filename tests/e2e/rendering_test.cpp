// The rendering choice as the program makes it, before GTK starts, against what GDK itself says
// about this display's OpenGL once it has started.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "components/rendering.h"

namespace tradewick::components {
namespace {

// Asked in main(), before GTK starts: what the probe's child said, whether the user had
// chosen GTK's renderer, and the environment as the test program was started with it.
std::optional<std::string> g_child_answer;
bool g_user_renderer = false;
std::vector<std::string> g_start_environment;
std::string g_program;

constexpr const char* gdk_answer_option = "--print-gdk-gl-renderer";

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

// GDK's answer in a process of its own started as this one was: the software path turns
// GDK's OpenGL off in this one.
std::optional<std::string> gdk_gl_renderer_as_started() {
    std::vector<char*> argv{g_program.data(), const_cast<char*>(gdk_answer_option), nullptr};
    std::vector<char*> envp;
    for (std::string& entry : g_start_environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, argv.data(), envp.data(), G_SPAWN_DEFAULT, nullptr,
                                  nullptr, &out, nullptr, &status, &error);
    EXPECT_TRUE(ran) << (error ? error->message : "");
    EXPECT_TRUE(ran && g_spawn_check_wait_status(status, nullptr));
    g_clear_error(&error);
    std::string text = out ? out : "";
    g_free(out);
    return renderer_from_probe(true, text);
}

bool software(const std::optional<std::string>& renderer) {
    return !renderer || is_software_renderer(*renderer);
}

TEST(Rendering, TheChildSaysWhatGdkSays) {
    EXPECT_EQ(g_child_answer, gdk_gl_renderer_as_started());
}

TEST(Rendering, OnlySoftwareDevicesMeanGdkDrawsOnTheCpu) {
    if (!only_software_opengl_devices()) {
        GTEST_SKIP() << "this machine has an OpenGL device that is not the software one";
    }
    const auto renderer = gdk_gl_renderer_as_started();
    EXPECT_TRUE(software(renderer)) << renderer.value_or("(none)");
}

TEST(Rendering, TheChosenPathReachesTheWindows) {
    const RenderingPath expected = !g_user_renderer && software(gdk_gl_renderer_as_started())
                                       ? RenderingPath::software
                                       : RenderingPath::gpu;
    EXPECT_EQ(rendering_path(), expected);
    EXPECT_STREQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), "true");
    if (expected == RenderingPath::software) {
        EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");
        EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");
        // GDK left the display's OpenGL alone: nothing draws with it on this path.
        GError* error = nullptr;
        EXPECT_FALSE(gdk_display_prepare_gl(gdk_display_get_default(), &error));
        g_clear_error(&error);
        EXPECT_EQ(gdk_gl_renderer(), std::nullopt);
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
    using namespace tradewick::components;
    if (argc == 2 && std::strcmp(argv[1], gdk_answer_option) == 0) {
        gtk_init();
        if (const auto renderer = gdk_gl_renderer()) {
            std::fputs(probe_line(*renderer).c_str(), stdout);
        }
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "These tests need a display; run them through with_display.sh.\n");
        return 1;
    }
    g_program = "/proc/self/exe";
    for (char** entry = environ; *entry; ++entry) {
        g_start_environment.emplace_back(*entry);
    }
    g_user_renderer = std::getenv("GSK_RENDERER") != nullptr;
    // Asked before the choice turns GDK's OpenGL off for the processes started after it.
    g_child_answer = ask_display_gl_renderer();
    choose_rendering_path();
    gtk_init();
    return RUN_ALL_TESTS();
}
