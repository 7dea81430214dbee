// Chooses how windows and pages are drawn before the first window appears.
#pragma once

#include <gdkmm/display.h>

#include <string>

namespace tradewick::components {

/// How the windows and the page engine draw.
enum class RenderingPath {
    gpu,       // OpenGL on a real graphics processor: GTK's and WebKit's defaults
    software,  // no usable GPU: GTK's cairo renderer and WebKit's CPU rendering, no compositing
};

/// Asks the display's OpenGL driver what it is and picks the path once for the process:
/// - a software OpenGL renderer (llvmpipe and the like) or none at all: software;
/// - otherwise the GPU path, left as GTK and WebKit set it up;
/// - a renderer the user chose for GTK (GSK_RENDERER) is kept as it is;
/// - whatever the path, the OpenGL driver keeps no shader cache on disk (Mesa's switch).
/// Call before the first window is realized and the first web view is made.
RenderingPath choose_rendering_path(const Glib::RefPtr<Gdk::Display>& display);

/// The path chosen, gpu when none was chosen yet.
RenderingPath rendering_path();

/// The GL_RENDERER string read when choosing; empty when there was no OpenGL.
const std::string& gl_renderer_name();

}  // namespace tradewick::components
