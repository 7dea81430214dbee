/*
 * Recognises CPU renderers by looking for known names anywhere in the driver's string, whatever
 * its case.
 */
#include "components/renderer_rule.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tradewick::components {

bool is_software_renderer(std::string_view gl_renderer) {
    std::string lower(gl_renderer);
    // tolower() is undefined for negative values, hence the unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Keep these in lower case: they are compared with the lowered string, where "Microsoft Basic
    // Render Driver" matches the last one.
    constexpr std::array<std::string_view, 6> software = {"llvmpipe",    "softpipe",
                                                          "swrast",      "software rasterizer",
                                                          "swiftshader", "microsoft basic render"};
    return std::any_of(software.begin(), software.end(), [&](std::string_view name) {
        return lower.find(name) != std::string::npos;
    });
}

}  // namespace tradewick::components
