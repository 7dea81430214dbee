// Chooses how windows and pages are drawn, before GTK starts.
#pragma once

#include <optional>
#include <string>

#include "core/renderer_rule.h"

namespace tradewick::components {

/// Asks the display's OpenGL driver what it is and picks the path once for the process (see
/// choose_rendering() for the rule), writing the environment variables that carry it to GTK and
/// the page engine. The driver is asked in a short-lived child process, so none is loaded here
/// before the environment is written: there, when EGL's only device is the software one, that
/// decides; otherwise the child opens the display as GTK will. A child that fails, crashes or
/// gives no answer within a few seconds counts as no OpenGL. Call first thing in main(), before
/// GTK or GLib start a thread: the environment is not safe to write once threads read it. Once
/// GTK has started it writes nothing, reports a critical message and returns the gpu path.
RenderingPath choose_rendering_path();

/// The display's GL_RENDERER, asked in a short-lived child process that opens the display as
/// GTK will and makes the OpenGL context GDK would make; nothing when there is no OpenGL or
/// the child fails, crashes or gives no answer within a few seconds. Only before GTK starts:
/// the child must not share GTK's connection to the display.
std::optional<std::string> ask_display_gl_renderer();

/// True when the machine's only OpenGL device, as EGL lists them, is the software one. Loads
/// the EGL driver into the calling process.
bool only_software_opengl_devices();

/// The path chosen, gpu when none was chosen yet.
RenderingPath rendering_path();

/// The GL_RENDERER string read when choosing; empty when there was no OpenGL, or when the
/// machine's only OpenGL device is the software one (the display is then not asked).
const std::string& gl_renderer_name();

}  // namespace tradewick::components
