// Which way of drawing suits the machine, from what its OpenGL driver says it is.
#pragma once

#include <string_view>

namespace tradewick::components {

/// True when `gl_renderer` (the driver's GL_RENDERER string) names a renderer that draws on the
/// CPU: Mesa's llvmpipe, softpipe and swrast, SwiftShader, Microsoft's basic renderer. Drawing
/// through such OpenGL is slower than drawing without OpenGL at all.
bool is_software_renderer(std::string_view gl_renderer);

}  // namespace tradewick::components
