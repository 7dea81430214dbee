#include "core/renderer_rule.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tradewick::components {
namespace {

TEST(RendererRule, TellsSoftwareFromHardwareRenderers) {
    struct Case {
        const char* renderer;
        bool software;
    };
    for (const Case& c : {
             Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
             Case{"softpipe", true},
             Case{"Software Rasterizer", true},
             Case{"Mesa swrast", true},
             Case{"Google SwiftShader", true},
             Case{"Microsoft Basic Render Driver", true},
             Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
             Case{"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
             Case{"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
             Case{"virgl (Mesa Intel(R) Xe Graphics)", false},
         }) {
        EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
    }
}

TEST(RendererRule, OnlySoftwareDevicesDecideWithoutAskingTheDisplay) {
    struct Case {
        const char* name;
        std::vector<std::string> devices;
        bool only_software;
    };
    const std::string software = "EGL_MESA_device_software EGL_EXT_device_drm_render_node";
    const std::string gpu = "EGL_EXT_device_drm EGL_EXT_device_drm_render_node";
    const Case cases[] = {
        {"the software device alone", {software}, true},
        {"the software device last in the list",
         {"EGL_EXT_device_drm_render_node "
          "EGL_MESA_device_software"},
         true},
        {"a GPU beside it", {gpu, software}, false},
        {"a GPU alone", {gpu}, false},
        {"a device that names no extension", {""}, false},
        {"a longer name is another extension", {"EGL_MESA_device_software_x"}, false},
        {"no devices", {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(only_software_devices(c.devices), c.only_software) << c.name;
    }
}

using Environment = std::map<std::string, std::string>;

struct RuleCase {
    const char* name;
    Environment user;                   // the environment the program started with
    std::optional<std::string> answer;  // what the display's OpenGL says, nothing: no OpenGL
    RenderingPath path;
    Environment after;
    bool probed;
};

const Environment software_path = {{"MESA_SHADER_CACHE_DISABLE", "true"},
                                   {"GSK_RENDERER", "cairo"},
                                   {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"},
                                   {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                                   {"GDK_DEBUG", "gl-disable"}};

// The software path's variables over `user`'s GDK_DEBUG.
Environment software_path_with(const std::string& gdk_debug) {
    Environment env = software_path;
    env["GDK_DEBUG"] = gdk_debug;
    return env;
}

TEST(RendererRule, ChoosesThePathAndWritesTheVariablesThatCarryIt) {
    const RuleCase cases[] = {
        {"software OpenGL",
         {},
         "llvmpipe (LLVM 15.0.6, 256 bits)",
         RenderingPath::software,
         software_path,
         true},
        {"no OpenGL", {}, std::nullopt, RenderingPath::software, software_path, true},
        {"an empty renderer name", {}, "", RenderingPath::software, software_path, true},
        {"a GPU",
         {},
         "AMD Radeon RX 6600 (radeonsi, navi23)",
         RenderingPath::gpu,
         {{"MESA_SHADER_CACHE_DISABLE", "true"}},
         true},
        {"the user's GSK_RENDERER",
         {{"GSK_RENDERER", "gl"}},
         "llvmpipe",
         RenderingPath::gpu,
         {{"GSK_RENDERER", "gl"}, {"MESA_SHADER_CACHE_DISABLE", "true"}},
         false},
        {"the user's shader cache switch",
         {{"MESA_SHADER_CACHE_DISABLE", "false"}},
         "Mesa Intel(R) UHD Graphics 620 (KBL GT2)",
         RenderingPath::gpu,
         {{"MESA_SHADER_CACHE_DISABLE", "false"}},
         true},
        {"the user's GDK flags are kept beside the one that turns its OpenGL off",
         {{"GDK_DEBUG", "events"}},
         "llvmpipe",
         RenderingPath::software,
         software_path_with("events,gl-disable"),
         true},
        {"GDK's OpenGL already off",
         {{"GDK_DEBUG", "misc:gl-disable"}},
         std::nullopt,
         RenderingPath::software,
         software_path_with("misc:gl-disable"),
         true},
        {"a longer flag is another flag",
         {{"GDK_DEBUG", "gl-disabled"}},
         std::nullopt,
         RenderingPath::software,
         software_path_with("gl-disabled,gl-disable"),
         true},
        {"an empty GDK_DEBUG",
         {{"GDK_DEBUG", ""}},
         std::nullopt,
         RenderingPath::software,
         software_path,
         true},
        {"the user's GDK flags on a GPU",
         {{"GDK_DEBUG", "events"}},
         "NVIDIA GeForce RTX 3060/PCIe/SSE2",
         RenderingPath::gpu,
         {{"GDK_DEBUG", "events"}, {"MESA_SHADER_CACHE_DISABLE", "true"}},
         true},
        {"the user's page engine switches on the software path",
         {{"WEBKIT_DISABLE_COMPOSITING_MODE", "0"}, {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}},
         "softpipe",
         RenderingPath::software,
         software_path,
         true},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env = c.user;
        bool probed = false;
        const RenderingChoice choice = choose_rendering(
            [&](const std::string& name) -> std::optional<std::string> {
                const auto it = env.find(name);
                return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
            },
            [&](const std::string& name, const std::string& value) { env[name] = value; },
            [&] {
                probed = true;
                // The probe's driver keeps no shader cache either.
                EXPECT_TRUE(env.count("MESA_SHADER_CACHE_DISABLE"));
                return c.answer;
            });
        EXPECT_EQ(choice.path, c.path);
        EXPECT_EQ(env, c.after);
        EXPECT_EQ(probed, c.probed);
        EXPECT_EQ(choice.gl_renderer, c.probed ? c.answer.value_or("") : "");
    }
}

TEST(RendererRule, ReadsTheRendererOnlyFromAWholeAnswerOfAChildThatCompleted) {
    struct Case {
        bool completed;
        std::string output;
        std::optional<std::string> renderer;
    };
    const std::string line = probe_line("llvmpipe (LLVM 15.0.6, 256 bits)");
    const Case cases[] = {
        {true, line, "llvmpipe (LLVM 15.0.6, 256 bits)"},
        {false, line, std::nullopt},                            // crashed or cut off after writing
        {true, "", std::nullopt},                               // no OpenGL
        {true, line.substr(0, line.size() - 1), std::nullopt},  // the line cut short
        {true, probe_line(""), std::nullopt},
        {true, "llvmpipe\n", std::nullopt},
        {true, line + line, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(renderer_from_probe(c.completed, c.output), c.renderer);
    }
    // A name with a line break in it still reads back as one line.
    EXPECT_EQ(renderer_from_probe(true, probe_line("odd\ndriver")), "odd driver");
}

}  // namespace
}  // namespace tradewick::components
