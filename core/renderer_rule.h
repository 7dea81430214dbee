// Which way of drawing suits the machine, from what its OpenGL driver says it is.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tradewick::components {

/// True when `gl_renderer` (the driver's GL_RENDERER string) names a renderer that draws on the
/// CPU: Mesa's llvmpipe, softpipe and swrast, SwiftShader, Microsoft's basic renderer. Drawing
/// through such OpenGL is slower than drawing without OpenGL at all.
bool is_software_renderer(std::string_view gl_renderer);

/// True when the machine's OpenGL devices, each given by its EGL device extensions (one string,
/// names separated by spaces), are all Mesa's software device (EGL_MESA_device_software): the
/// display's OpenGL can then only draw on the CPU. False for no devices, which says nothing.
bool only_software_devices(const std::vector<std::string>& device_extensions);

/// How the windows and the page engine draw.
enum class RenderingPath {
    gpu,       // OpenGL on a real graphics processor: GTK's and WebKit's defaults
    software,  // no usable GPU: GTK's cairo renderer and WebKit's CPU rendering, no compositing
};

/// The path chosen and what the display's OpenGL said it is.
struct RenderingChoice {
    RenderingPath path = RenderingPath::gpu;
    std::string gl_renderer;  // empty when there was no OpenGL or it was not asked
};

/// Reads one environment variable; nothing when it is unset.
using EnvironmentReader = std::function<std::optional<std::string>(const std::string& name)>;
/// Sets one environment variable, replacing what it held.
using EnvironmentWriter = std::function<void(const std::string& name, const std::string& value)>;
/// Asks the display's OpenGL for its GL_RENDERER; nothing when there is no OpenGL, or none but
/// software.
using RendererProbe = std::function<std::optional<std::string>()>;

/// Chooses the path and writes the variables that hand it to GTK and the page engine, in order:
/// - MESA_SHADER_CACHE_DISABLE=true unless it is set: the program writes no files, yet the
///   OpenGL driver would keep a shader cache in the user's cache directory (written before the
///   probe, so the probe keeps none either);
/// - a GSK_RENDERER already set is the user's choice: kept, the probe not asked, gpu path;
/// - no OpenGL (an empty name counts as none) or a software renderer: GSK_RENDERER=cairo,
///   WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 and WEBKIT_DISABLE_COMPOSITING_MODE=1, and gl-disable
///   added to the flags of GDK_DEBUG (the user's other flags kept), software path;
/// - any other renderer: nothing more, gpu path.
RenderingChoice choose_rendering(const EnvironmentReader& read, const EnvironmentWriter& write,
                                 const RendererProbe& probe);

/// The GL_RENDERER in what a probe child wrote, "renderer NAME\n"; nothing when the child did
/// not end well (`completed` false), wrote nothing (no OpenGL) or was cut off within the line.
std::optional<std::string> renderer_from_probe(bool completed, std::string_view output);

/// What a probe child writes for `gl_renderer`, read back by renderer_from_probe().
std::string probe_line(std::string_view gl_renderer);

}  // namespace tradewick::components
