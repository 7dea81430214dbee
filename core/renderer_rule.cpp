#include "core/renderer_rule.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tradewick::components {

namespace {
constexpr std::string_view probe_prefix = "renderer ";

// `flags` (GDK's debug flags, separated as GLib reads them) with `flag` among them.
std::string with_flag(const std::optional<std::string>& flags, std::string_view flag) {
    if (!flags || flags->empty()) {
        return std::string(flag);
    }
    std::string_view rest(*flags);
    while (!rest.empty()) {
        const auto end = rest.find_first_of(":;, \t");
        if (rest.substr(0, end) == flag) {
            return *flags;
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return *flags + "," + std::string(flag);
}
}  // namespace

bool is_software_renderer(std::string_view gl_renderer) {
    std::string lower(gl_renderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 6> software = {"llvmpipe",    "softpipe",
                                                          "swrast",      "software rasterizer",
                                                          "swiftshader", "microsoft basic render"};
    return std::any_of(software.begin(), software.end(), [&](std::string_view name) {
        return lower.find(name) != std::string::npos;
    });
}

bool only_software_devices(const std::vector<std::string>& device_extensions) {
    constexpr std::string_view software = "EGL_MESA_device_software";
    return !device_extensions.empty() &&
           std::all_of(device_extensions.begin(), device_extensions.end(),
                       [&](const std::string& extensions) {
                           std::string_view rest(extensions);
                           while (!rest.empty()) {
                               const auto space = rest.find(' ');
                               if (rest.substr(0, space) == software) {
                                   return true;
                               }
                               rest = space == std::string_view::npos ? std::string_view()
                                                                      : rest.substr(space + 1);
                           }
                           return false;
                       });
}

RenderingChoice choose_rendering(const EnvironmentReader& read, const EnvironmentWriter& write,
                                 const RendererProbe& probe) {
    RenderingChoice choice;
    if (!read("MESA_SHADER_CACHE_DISABLE")) {
        write("MESA_SHADER_CACHE_DISABLE", "true");
    }
    if (read("GSK_RENDERER")) {
        return choice;
    }
    choice.gl_renderer = probe().value_or("");
    if (choice.gl_renderer.empty() || is_software_renderer(choice.gl_renderer)) {
        choice.path = RenderingPath::software;
        // Read by GTK when it makes the first window's renderer, and by the page engine's
        // processes when they start.
        write("GSK_RENDERER", "cairo");
        write("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
        // Compositing on the CPU costs the page engine memory and buys nothing here.
        write("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
        // GTK opens the display's OpenGL as it connects to it, to pick a visual, even when it
        // will draw with cairo: loading the driver there costs the start a tenth of a second.
        write("GDK_DEBUG", with_flag(read("GDK_DEBUG"), "gl-disable"));
    }
    return choice;
}

std::optional<std::string> renderer_from_probe(bool completed, std::string_view output) {
    if (!completed || output.size() <= probe_prefix.size() + 1 ||
        output.substr(0, probe_prefix.size()) != probe_prefix || output.back() != '\n') {
        return std::nullopt;
    }
    const auto name = output.substr(probe_prefix.size(), output.size() - probe_prefix.size() - 1);
    if (name.find('\n') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(name);
}

std::string probe_line(std::string_view gl_renderer) {
    std::string line(probe_prefix);
    for (char c : gl_renderer) {
        line += c == '\n' ? ' ' : c;
    }
    return line + '\n';
}

}  // namespace tradewick::components
