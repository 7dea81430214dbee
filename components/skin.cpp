/*
 * Loads a skin, puts its style sheet on displays and draws its panel as a texture. from_resource()
 * parses the skin and may attach a ready-made sheet, which css() then prefers to generating one.
 * apply() builds the one provider from css() on first use and shares it between displays, while
 * m_displays records where the destructor has to remove it.
 */
#include "components/skin.h"

#include "components/focus_cue.h"
#include "core/nine_slice.h"
#include "core/skin_style.h"

#include <gdkmm/memorytexture.h>
#include <gio/gio.h>
#include <giomm/resource.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

namespace tradewick::components {

std::unique_ptr<Skin> Skin::from_resource(const std::string& resource_path) {
    auto bytes = Gio::Resource::lookup_data_global(resource_path);
    gsize size = 0;
    const auto* data = static_cast<const uint8_t*>(bytes->get_data(size));
    auto skin = std::make_unique<Skin>(parse_skin(std::span<const uint8_t>(data, size)));
    // The sheet made at build time from this very file: its images are resources too, so the
    // start neither encodes them nor parses them out of the sheet's text.
    const std::string suffix = ".skin";
    if (resource_path.ends_with(suffix)) {
        const std::string sheet_path =
            resource_path.substr(0, resource_path.size() - suffix.size()) + "/sheet.css";
        // A missing sheet is no error: m_made_css stays empty and css() generates the text.
        if (g_autoptr(GBytes) sheet = g_resources_lookup_data(
                sheet_path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)) {
            gsize sheet_size = 0;
            const auto* text = static_cast<const char*>(g_bytes_get_data(sheet, &sheet_size));
            // Copied by length, since the bytes are released at the end of this block.
            skin->m_made_css.assign(text, sheet_size);
        }
    }
    return skin;
}

Skin::Skin(SkinData data) : m_data(std::move(data)) {
    // Checked here so that a skin lacking an image fails when it is made, not later while a window
    // is being drawn.
    if (const std::string_view missing = missing_style_image(m_data); !missing.empty()) {
        throw std::runtime_error("skin \"" + m_data.application + "\" has no image \"" +
                                 std::string(missing) + "\"");
    }
}

Skin::~Skin() {
    // With no display recorded the loop does nothing, so a skin never applied needs no provider
    // here.
    for (const auto& display : m_displays) {
        Gtk::StyleContext::remove_provider_for_display(display, m_provider);
    }
}

void Skin::apply(Gtk::Window& window) {
    if (!m_provider) {
        auto provider = Gtk::CssProvider::create();
        provider->load_from_data(css());
        m_provider = provider;
    }
    auto display = window.get_display();
    // Windows sharing a display find it listed already; adding the provider once matches the
    // single removal in the destructor.
    if (std::find(m_displays.begin(), m_displays.end(), display) == m_displays.end()) {
        Gtk::StyleContext::add_provider_for_display(display, m_provider,
                                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        m_displays.push_back(display);
    }
    window.add_css_class(skinned_window_class);
    // The sheet draws the focus rectangle for the keyboard; it stays up until a click.
    keep_focus_visible_until_click(window);
}

Glib::RefPtr<Gdk::Texture> Skin::panel_texture(int width, int height, int scale) const {
    if (width <= 0 || height <= 0 || scale <= 0) {
        return {};
    }
    // Turning the hue doesn't depend on the size, so it is done once and kept for later calls.
    if (!m_panel_art) {
        m_panel_art = rotate_hue(*m_data.find_image(skin_panel_image), m_data.hue);
    }
    SkinImage drawn = nine_slice(*m_panel_art, skin_panel_slice, static_cast<uint32_t>(width),
                                 static_cast<uint32_t>(height), static_cast<uint32_t>(scale));
    if (drawn.rgba.empty()) {
        return {};
    }
    // Premultiplied B, G, R, A: the renderer's own layout, so drawing the panel on every frame
    // of the roll copies it instead of converting every pixel.
    std::vector<uint8_t>& px = drawn.rgba;
    for (size_t i = 0; i < px.size(); i += 4) {
        const unsigned a = px[i + 3];
        // Adding 127 rounds to the nearest value: 201 at alpha 100 gives 20227 / 255 = 79, where
        // plain division would give 78.
        auto premultiply = [a](unsigned v) { return static_cast<uint8_t>((v * a + 127) / 255); };
        // All three are read before any is written, because blue goes into the byte that held red.
        const uint8_t r = px[i], g = px[i + 1], b = px[i + 2];
        px[i] = premultiply(b);
        px[i + 1] = premultiply(g);
        px[i + 2] = premultiply(r);
    }
    auto bytes = Glib::Bytes::create(px.data(), px.size());
    // The last argument is the row stride: four bytes a pixel, with no padding between rows.
    return Gdk::MemoryTexture::create(width, height,
                                      Gdk::MemoryTexture::Format::B8G8R8A8_PREMULTIPLIED, bytes,
                                      size_t{drawn.width} * 4);
}

std::string Skin::css() const {
    if (!m_made_css.empty()) {
        return m_made_css;
    }
    return skin_style_sheet(m_data);
}

}  // namespace tradewick::components
