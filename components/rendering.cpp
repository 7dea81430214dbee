#include "components/rendering.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "core/child_probe.h"

namespace tradewick::components {

namespace {

RenderingPath g_path = RenderingPath::gpu;
std::string g_renderer;
bool g_chosen = false;

// Long enough for a slow driver on a loaded machine, short enough that a hung one only delays
// the start.
constexpr std::chrono::seconds probe_deadline{5};

// Whether GTK has started, or GLib has started threads of its own (it names them): from then on
// the environment is not safe to write. WebKit's allocator starts a thread of its own while the
// library loads, before main(); that one reads no environment.
bool toolkit_started() {
    if (gtk_is_initialized()) {
        return true;
    }
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == "gmain" || name == "gdbus" || name.rfind("pool-", 0) == 0) {
            return true;
        }
    }
    return false;
}

// In the child: opens the display as GTK does and makes the GL context GDK would make.
void write_gl_renderer(int fd) {
    if (!gtk_init_check()) {
        return;  // no display: no OpenGL either
    }
    GdkDisplay* display = gdk_display_get_default();
    GError* error = nullptr;
    GdkGLContext* context = gdk_display_create_gl_context(display, &error);
    if (context && gdk_gl_context_realize(context, &error)) {
        gdk_gl_context_make_current(context);
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (name) {
            write_all(fd, probe_line(name));
        }
    }
    // The child ends as soon as this returns: the context and error go with it.
}

// The extensions of each OpenGL device EGL knows on this machine; empty when it cannot tell.
std::vector<std::string> egl_device_extensions() {
    std::vector<std::string> devices;
    if (!epoxy_has_egl() ||
        !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_enumeration")) {
        return devices;
    }
    EGLint count = 0;
    if (!eglQueryDevicesEXT(0, nullptr, &count) || count <= 0) {
        return devices;
    }
    std::vector<EGLDeviceEXT> handles(static_cast<std::size_t>(count));
    if (!eglQueryDevicesEXT(count, handles.data(), &count)) {
        return devices;
    }
    for (EGLint i = 0; i < count; ++i) {
        const char* extensions = eglQueryDeviceStringEXT(handles[i], EGL_EXTENSIONS);
        devices.emplace_back(extensions ? extensions : "");
    }
    return devices;
}

// Asks in a child, so that no OpenGL driver is loaded into this process before the environment
// is written: the driver may start threads of its own.
std::optional<std::string> ask_in_child(bool devices_may_decide) {
    if (gtk_is_initialized()) {
        g_critical("the display's OpenGL is asked after GTK started");
        return std::nullopt;
    }
    const ChildOutput answer = run_in_child(
        [&](int fd) {
            // The cheap answer first (a millisecond against a tenth of a second for opening
            // the display): a machine whose only OpenGL device is the software one draws on the
            // CPU. Nothing written reads as no OpenGL, which draws the same way.
            if (devices_may_decide && only_software_opengl_devices()) {
                return;
            }
            write_gl_renderer(fd);
        },
        probe_deadline);
    return renderer_from_probe(answer.completed, answer.output);
}

}  // namespace

std::optional<std::string> ask_display_gl_renderer() {
    return ask_in_child(false);
}

bool only_software_opengl_devices() {
    return only_software_devices(egl_device_extensions());
}

RenderingPath choose_rendering_path() {
    if (g_chosen) {
        return g_path;
    }
    g_chosen = true;
    if (toolkit_started()) {
        g_critical("the rendering path is chosen after GTK started; drawing with its defaults");
        return g_path;
    }
    const RenderingChoice choice = choose_rendering(
        [](const std::string& name) -> std::optional<std::string> {
            const char* value = std::getenv(name.c_str());
            return value ? std::optional<std::string>(value) : std::nullopt;
        },
        [](const std::string& name, const std::string& value) {
            ::setenv(name.c_str(), value.c_str(), 1);
        },
        [] { return ask_in_child(true); });
    g_path = choice.path;
    g_renderer = choice.gl_renderer;
    return g_path;
}

RenderingPath rendering_path() {
    return g_path;
}

const std::string& gl_renderer_name() {
    return g_renderer;
}

}  // namespace tradewick::components
