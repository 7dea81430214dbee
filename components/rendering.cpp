#include "components/rendering.h"

#include <epoxy/gl.h>
#include <gdkmm/glcontext.h>

#include "components/renderer_rule.h"

namespace tradewick::components {

namespace {
RenderingPath g_path = RenderingPath::gpu;
std::string g_renderer;
bool g_chosen = false;

std::string read_gl_renderer(const Glib::RefPtr<Gdk::Display>& display) {
    try {
        auto context = display->create_gl_context();
        context->realize();
        context->make_current();
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        std::string result = name ? name : "";
        Gdk::GLContext::clear_current();
        return result;
    } catch (const Glib::Error&) {
        return "";  // no OpenGL here
    }
}
}  // namespace

RenderingPath choose_rendering_path(const Glib::RefPtr<Gdk::Display>& display) {
    if (g_chosen) {
        return g_path;
    }
    g_chosen = true;
    // The program writes no files, yet the OpenGL driver would keep a shader cache in the
    // user's cache directory, for the probe below, GTK and the page engine's processes alike.
    // Mesa's switch, unless the user set it.
    g_setenv("MESA_SHADER_CACHE_DISABLE", "true", FALSE);
    if (g_getenv("GSK_RENDERER")) {
        return g_path;
    }
    g_renderer = read_gl_renderer(display);
    if (g_renderer.empty() || is_software_renderer(g_renderer)) {
        g_path = RenderingPath::software;
        // Read by GTK when it makes the first window's renderer, and by the page engine's
        // processes when they start.
        g_setenv("GSK_RENDERER", "cairo", TRUE);
        g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", TRUE);
        // Compositing on the CPU costs the page engine memory and buys nothing here.
        g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    }
    return g_path;
}

RenderingPath rendering_path() {
    return g_path;
}

const std::string& gl_renderer_name() {
    return g_renderer;
}

}  // namespace tradewick::components
