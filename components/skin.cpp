#include "components/skin.h"

#include "components/nine_slice.h"
#include "components/png_writer.h"

#include <gdkmm/memorytexture.h>
#include <giomm/resource.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

namespace tradewick::components {

namespace {

// The look, as a fixed template. {{NAME}} placeholders are filled from the skin data; the two
// optional blocks go in first. Every selector starts with window.tw-skinned so that windows the
// skin was not given (message dialogs, say) keep the system look.
//
// 9-slice images: border-image-width with no real border draws the edges, so a widget's content
// box (and the children a container places in it) does not move by the image's edges. GTK never
// draws a border image's middle ("fill" is ignored), so a background layer, the middle cut out of
// the same image, is stretched over the box less the edges.
constexpr std::string_view css_template =
    R"css(/* Tradewick skin. Generated from the skin file; do not edit. */

window.tw-skinned {
  color: {{FORE}};
}
{{CLIENT_AREA_BLOCK}}
/* Title bar, where the toolkit draws one: the panel, a shade darker. */
window.tw-skinned headerbar {
  background-color: {{PANEL_SHADE}};
  background-image: none;
  color: {{PANEL_TEXT}};
  box-shadow: inset 0 -1px {{PANEL_DARK}};
}

/* Header frame: the bevelled panel image, its face stretched over the panel colour. */
window.tw-skinned .tw-header {
  background-color: {{PANEL}};
  color: {{PANEL_TEXT}};
  border-style: none;
  border-radius: 0;
  box-shadow: none;
  border-image: {{PANEL_EDGES}} {{PANEL_SLICE}} / {{PANEL_SLICE}}px stretch;
  background-image: {{PANEL_MIDDLE}};
  background-size: calc(100% - {{PANEL_SLICES}}px) calc(100% - {{PANEL_SLICES}}px);
  background-position: center;
  background-repeat: no-repeat;
  background-origin: border-box;
  background-clip: border-box;
}

/* A header frame that draws the panel picture itself, made once for its size. */
window.tw-skinned .tw-header.tw-drawn-panel {
  border-image: none;
  background-image: none;
}

/* Push buttons, the picker's button included: the three states of the button image. Small
   padding and no minimum size, so the 49 x 24 px buttons of the header hold their caption. */
window.tw-skinned button {
  min-width: 0;
  min-height: 0;
  padding: 0 2px;
  margin: 0;
  border-style: none;
  border-radius: 0;
  box-shadow: none;
  text-shadow: none;
  -gtk-icon-shadow: none;
  outline-style: none;
  transition: none;
  color: {{PANEL_TEXT}};
  font-size: 8pt;
  font-stretch: semi-condensed;
  border-image: {{BUTTON_NORMAL_EDGES}} {{BUTTON_SLICE}} / {{BUTTON_SLICE}}px stretch;
  background-color: transparent;
  background-image: {{BUTTON_NORMAL_MIDDLE}};
  background-size: calc(100% - {{BUTTON_SLICES}}px) calc(100% - {{BUTTON_SLICES}}px);
  background-position: center;
  background-repeat: no-repeat;
  background-origin: border-box;
  background-clip: border-box;
}
window.tw-skinned button:hover {
  border-image-source: {{BUTTON_HOVER_EDGES}};
  background-image: {{BUTTON_HOVER_MIDDLE}};
}
window.tw-skinned button:active,
window.tw-skinned button:checked {
  border-image-source: {{BUTTON_PRESSED_EDGES}};
  background-image: {{BUTTON_PRESSED_MIDDLE}};
  padding: 1px 1px 0 3px;
}
window.tw-skinned button:focus-visible {
  outline: 1px dashed {{PANEL_TEXT}};
  outline-offset: -4px;
}
window.tw-skinned button:disabled {
  filter: grayscale(1) opacity(0.55);
}
window.tw-skinned dropdown > button {
  padding: 0 2px 0 5px;
}
/* Title bar buttons (close, maximize) keep room around their icon. */
window.tw-skinned windowcontrols > button {
  min-width: 22px;
  min-height: 20px;
  padding: 0;
}
window.tw-skinned dropdown > button:active,
window.tw-skinned dropdown > button:checked {
  padding: 1px 1px 0 6px;
}

/* The picker's list: a plain panel-coloured box, the entry under the pointer lighter and the
   picked one in the selection colour. */
window.tw-skinned popover > contents {
  background-color: {{PANEL}};
  background-image: none;
  color: {{PANEL_TEXT}};
  border: 1px solid {{PANEL_DARK}};
  border-radius: 0;
  box-shadow: 0 2px 5px rgba(0, 0, 0, 0.35);
  padding: 1px;
}
window.tw-skinned popover > arrow {
  background-color: {{PANEL}};
  border: 1px solid {{PANEL_DARK}};
}
window.tw-skinned popover listview,
window.tw-skinned popover list {
  background-color: transparent;
  color: inherit;
  padding: 0;
  margin: 0;
}
window.tw-skinned popover listview > row,
window.tw-skinned popover list > row {
  min-height: 0;
  padding: 2px 6px;
  margin: 0;
  border-radius: 0;
  font-size: 8pt;
}
window.tw-skinned popover listview > row:hover,
window.tw-skinned popover list > row:hover {
  background-color: {{PANEL_LIGHT}};
}
window.tw-skinned popover listview > row:selected,
window.tw-skinned popover list > row:selected {
  background-color: {{SELECTION}};
  color: {{SELECTION_TEXT}};
}

/* Check boxes and radio buttons: one cell of the image for each state. */
window.tw-skinned checkbutton check,
window.tw-skinned checkbutton radio {
  -gtk-icon-source: none;
  background-color: transparent;
  background-repeat: no-repeat;
  background-position: center;
  border-style: none;
  border-radius: 0;
  box-shadow: none;
  padding: 0;
  margin: 0 4px 0 0;
  transition: none;
}
window.tw-skinned checkbutton check {
  min-width: {{CHECK_W}}px;
  min-height: {{CHECK_H}}px;
  -gtk-icon-size: {{CHECK_W}}px;
  background-image: {{CHECK_OFF}};
}
window.tw-skinned checkbutton check:hover { background-image: {{CHECK_OFF_HOVER}}; }
window.tw-skinned checkbutton check:active { background-image: {{CHECK_OFF_PRESSED}}; }
window.tw-skinned checkbutton check:checked { background-image: {{CHECK_ON}}; }
window.tw-skinned checkbutton check:checked:hover { background-image: {{CHECK_ON_HOVER}}; }
window.tw-skinned checkbutton check:checked:active { background-image: {{CHECK_ON_PRESSED}}; }
window.tw-skinned checkbutton check:disabled { filter: grayscale(1) opacity(0.55); }
window.tw-skinned checkbutton radio {
  min-width: {{RADIO_W}}px;
  min-height: {{RADIO_H}}px;
  -gtk-icon-size: {{RADIO_W}}px;
  background-image: {{RADIO_OFF}};
}
window.tw-skinned checkbutton radio:hover { background-image: {{RADIO_OFF_HOVER}}; }
window.tw-skinned checkbutton radio:active { background-image: {{RADIO_OFF_PRESSED}}; }
window.tw-skinned checkbutton radio:disabled { background-image: {{RADIO_OFF_DISABLED}}; }
window.tw-skinned checkbutton radio:checked { background-image: {{RADIO_ON}}; }
window.tw-skinned checkbutton radio:checked:hover { background-image: {{RADIO_ON_HOVER}}; }
window.tw-skinned checkbutton radio:checked:active { background-image: {{RADIO_ON_PRESSED}}; }
window.tw-skinned checkbutton radio:checked:disabled { background-image: {{RADIO_ON_DISABLED}}; }
window.tw-skinned checkbutton:focus-visible {
  outline: 1px dashed {{FORE}};
  outline-offset: 0;
}

/* Scroll bars: the slider images with their end caps; the thin overlay indicator (shown while
   the pointer is away) a plain bar of the panel's dark shade. */
window.tw-skinned scrollbar {
  background-color: transparent;
  background-image: none;
  border-style: none;
  transition: none;
}
window.tw-skinned scrollbar:not(.overlay-indicator),
window.tw-skinned scrollbar.overlay-indicator.hovering,
window.tw-skinned scrollbar.overlay-indicator.dragging {
  background-color: {{TROUGH}};
}
window.tw-skinned scrollbar slider {
  background-color: transparent;
  background-position: center;
  background-repeat: no-repeat;
  background-origin: border-box;
  background-clip: border-box;
  border-style: none;
  border-radius: 0;
  box-shadow: none;
  margin: 0;
  transition: none;
}
window.tw-skinned scrollbar.horizontal slider {
  min-width: 24px;
  min-height: {{H_SLIDER_H}}px;
  border-image: {{H_SLIDER_EDGES}} 0 {{SLIDER_SLICE}} / 0 {{SLIDER_SLICE}}px stretch;
  background-image: {{H_SLIDER_MIDDLE}};
  background-size: calc(100% - {{SLIDER_SLICES}}px) 100%;
}
window.tw-skinned scrollbar.vertical slider {
  min-width: {{V_SLIDER_W}}px;
  min-height: 24px;
  border-image: {{V_SLIDER_EDGES}} {{SLIDER_SLICE}} 0 / {{SLIDER_SLICE}}px 0 stretch;
  background-image: {{V_SLIDER_MIDDLE}};
  background-size: 100% calc(100% - {{SLIDER_SLICES}}px);
}
window.tw-skinned scrollbar.overlay-indicator:not(.dragging):not(.hovering) slider {
  border-image: none;
  background-image: none;
  background-color: {{PANEL_DARK}};
  border-radius: 2px;
  margin: 2px;
}
window.tw-skinned scrollbar.horizontal.overlay-indicator:not(.dragging):not(.hovering) slider {
  min-height: 4px;
}
window.tw-skinned scrollbar.vertical.overlay-indicator:not(.dragging):not(.hovering) slider {
  min-width: 4px;
}

window.tw-skinned scrolledwindow > junction {
  background-color: {{TROUGH}};
  background-image: none;
  border-style: none;
  box-shadow: none;
}

/* Skin labels: the label font and the skin's text colour, on the panel its panel text colour. */
window.tw-skinned label.tw-skin-label {
  font-family: "MS Sans Serif", sans-serif;
  font-size: 8.25pt;
  color: {{FORE}};
  background-color: transparent;
}
window.tw-skinned .tw-header label.tw-skin-label {
  color: {{PANEL_TEXT}};
}
{{APPLY_COLORS_BLOCK}})css";

// With SkinClientArea the window's face takes the skin's back colour.
constexpr std::string_view client_area_block = R"css(
window.tw-skinned,
window.tw-skinned.background {
  background-color: {{BACK}};
  background-image: none;
}
)css";

// With ApplyColors the skin's colours go into the controls as well, not only into the client
// area and the labels.
constexpr std::string_view apply_colors_block = R"css(
window.tw-skinned button,
window.tw-skinned checkbutton,
window.tw-skinned popover > contents {
  color: {{FORE}};
}
window.tw-skinned entry,
window.tw-skinned textview text,
window.tw-skinned listview,
window.tw-skinned list,
window.tw-skinned popover > contents {
  background-color: {{BACK}};
  color: {{FORE}};
}
)css";

// The images the look is drawn from.
constexpr std::string_view button_image = "galaxy-button.bmp";
constexpr std::string_view h_slider_image = "galaxy-h-slider.bmp";
constexpr std::string_view v_slider_image = "galaxy-v-slider.bmp";
constexpr std::string_view check_image = "checkboxes.tga";
constexpr std::string_view radio_image = "radiobuttons.tga";
constexpr std::string_view panel_image = "galaxy.bmp";
constexpr std::string_view required_images[] = {button_image,   check_image,    radio_image,
                                                h_slider_image, v_slider_image, panel_image};

// Widths of the 9-slice edges, in image pixels, as the images are drawn.
constexpr uint32_t button_slice = 6;
constexpr uint32_t slider_slice = 5;
constexpr uint32_t panel_slice = 8;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};

void replace_all(std::string& text, std::string_view key, std::string_view value) {
    for (size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
    }
}

std::string css_color(Rgb c) {
    return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) +
           ")";
}

// `c` moved towards `to` by `amount` (0..1).
Rgb mix(Rgb c, Rgb to, double amount) {
    auto channel = [amount](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(std::lround(a + (b - a) * amount));
    };
    return {channel(c.r, to.r), channel(c.g, to.g), channel(c.b, to.b)};
}

// Black or white, whichever reads better on `background`.
Rgb text_on(Rgb background) {
    const double luma = 0.299 * background.r + 0.587 * background.g + 0.114 * background.b;
    return luma > 140 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
}

// A url() holding `image` as PNG. Written uncompressed: the sheet is made at every start and
// squeezing some thirty small images costs more time than reading the larger text does.
std::string png_url(const SkinImage& image) {
    const std::vector<uint8_t> png = encode_png(image);
    std::unique_ptr<gchar, GFree> base64(g_base64_encode(png.data(), png.size()));
    return std::string("url(\"data:image/png;base64,") + base64.get() + "\")";
}

// `image` with every pixel a 2 x 2 block.
SkinImage doubled(const SkinImage& image) {
    SkinImage out{image.name, image.width * 2, image.height * 2, {}};
    out.rgba.resize(size_t{out.width} * out.height * 4);
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            std::copy_n(&image.rgba[(size_t{y / 2} * image.width + x / 2) * 4], 4,
                        &out.rgba[(size_t{y} * out.width + x) * 4]);
        }
    }
    return out;
}

// The CSS image for `image`. Small ones (buttons, boxes, sliders) come with a copy of double
// size for screens of two device pixels to the pixel, so the toolkit draws them sharp there
// instead of smoothing them; the large panel picture would double the sheet for little gain.
std::string css_image(const SkinImage& image) {
    if (size_t{image.width} * image.height > 64 * 64) {
        return png_url(image);
    }
    return "-gtk-scaled(" + png_url(image) + ", " + png_url(doubled(image)) + ")";
}

}  // namespace

std::unique_ptr<Skin> Skin::from_resource(const std::string& resource_path) {
    auto bytes = Gio::Resource::lookup_data_global(resource_path);
    gsize size = 0;
    const auto* data = static_cast<const uint8_t*>(bytes->get_data(size));
    return std::make_unique<Skin>(parse_skin(std::span<const uint8_t>(data, size)));
}

Skin::Skin(SkinData data) : m_data(std::move(data)) {
    for (std::string_view name : required_images) {
        if (!m_data.find_image(name)) {
            throw std::runtime_error("skin \"" + m_data.application + "\" has no image \"" +
                                     std::string(name) + "\"");
        }
    }
}

Skin::~Skin() {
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
    if (std::find(m_displays.begin(), m_displays.end(), display) == m_displays.end()) {
        Gtk::StyleContext::add_provider_for_display(display, m_provider,
                                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        m_displays.push_back(display);
    }
    window.add_css_class(skinned_window_class);
}

Glib::RefPtr<Gdk::Texture> Skin::panel_texture(int width, int height, int scale) const {
    if (width <= 0 || height <= 0 || scale <= 0) {
        return {};
    }
    if (!m_panel_art) {
        m_panel_art = rotate_hue(*m_data.find_image(panel_image), m_data.hue);
    }
    SkinImage drawn = nine_slice(*m_panel_art, panel_slice, static_cast<uint32_t>(width),
                                 static_cast<uint32_t>(height), static_cast<uint32_t>(scale));
    if (drawn.rgba.empty()) {
        return {};
    }
    // Premultiplied B, G, R, A: the renderer's own layout, so drawing the panel on every frame
    // of the roll copies it instead of converting every pixel.
    std::vector<uint8_t>& px = drawn.rgba;
    for (size_t i = 0; i < px.size(); i += 4) {
        const unsigned a = px[i + 3];
        auto premultiply = [a](unsigned v) { return static_cast<uint8_t>((v * a + 127) / 255); };
        const uint8_t r = px[i], g = px[i + 1], b = px[i + 2];
        px[i] = premultiply(b);
        px[i + 1] = premultiply(g);
        px[i + 2] = premultiply(r);
    }
    auto bytes = Glib::Bytes::create(px.data(), px.size());
    return Gdk::MemoryTexture::create(width, height,
                                      Gdk::MemoryTexture::Format::B8G8R8A8_PREMULTIPLIED, bytes,
                                      size_t{drawn.width} * 4);
}

std::string Skin::css() const {
    // Every image is turned by the skin's hue first (0: as drawn).
    auto image = [this](std::string_view name) {
        return rotate_hue(*m_data.find_image(name), m_data.hue);
    };
    const SkinImage button = image(button_image);
    const SkinImage checks = image(check_image);
    const SkinImage radios = image(radio_image);
    const SkinImage h_slider = image(h_slider_image);
    const SkinImage v_slider = image(v_slider_image);
    const SkinImage panel_art = image(panel_image);

    // Button: normal | hover | pressed side by side.
    const uint32_t bw = button.width / 3;
    // Check boxes: 3 x 2 cells, radio buttons 4 x 2; top row off, bottom row on.
    const uint32_t cw = checks.width / 3, ch = checks.height / 2;
    const uint32_t rw = radios.width / 4, rh = radios.height / 2;
    auto cell = [](const SkinImage& from, uint32_t col, uint32_t row, uint32_t w, uint32_t h) {
        return css_image(crop(from, col * w, row * h, w, h));
    };
    // The middle of a 9-slice image: all but `x` pixels left and right, `y` top and bottom.
    auto middle = [](const SkinImage& from, uint32_t x, uint32_t y) {
        return css_image(crop(from, x, y, from.width - 2 * x, from.height - 2 * y));
    };
    const SkinImage button_states[] = {crop(button, 0, 0, bw, button.height),
                                       crop(button, bw, 0, bw, button.height),
                                       crop(button, 2 * bw, 0, bw, button.height)};

    const Rgb panel = m_data.panel_color;
    const Rgb selection = mix(panel, Rgb{0x10, 0x20, 0x30}, 0.6);

    std::string css(css_template);
    replace_all(css, "{{CLIENT_AREA_BLOCK}}", m_data.skin_client_area ? client_area_block : "");
    replace_all(css, "{{APPLY_COLORS_BLOCK}}", m_data.apply_colors ? apply_colors_block : "");

    const std::pair<std::string_view, std::string> values[] = {
        {"{{BACK}}", css_color(m_data.back_color)},
        {"{{FORE}}", css_color(m_data.fore_color)},
        {"{{PANEL}}", css_color(panel)},
        {"{{PANEL_TEXT}}", css_color(m_data.panel_text_color)},
        {"{{PANEL_SHADE}}", css_color(mix(panel, Rgb{0, 0, 0}, 0.12))},
        {"{{PANEL_DARK}}", css_color(mix(panel, Rgb{0, 0, 0}, 0.45))},
        {"{{PANEL_LIGHT}}", css_color(mix(panel, Rgb{255, 255, 255}, 0.5))},
        {"{{TROUGH}}", css_color(mix(panel, Rgb{0, 0, 0}, 0.08))},
        {"{{SELECTION}}", css_color(selection)},
        {"{{SELECTION_TEXT}}", css_color(text_on(selection))},
        {"{{PANEL_SLICE}}", std::to_string(panel_slice)},
        {"{{PANEL_SLICES}}", std::to_string(2 * panel_slice)},
        {"{{PANEL_EDGES}}", png_url(panel_art)},
        {"{{PANEL_MIDDLE}}", middle(panel_art, panel_slice, panel_slice)},
        {"{{BUTTON_SLICE}}", std::to_string(button_slice)},
        {"{{BUTTON_SLICES}}", std::to_string(2 * button_slice)},
        {"{{BUTTON_NORMAL_EDGES}}", css_image(button_states[0])},
        {"{{BUTTON_NORMAL_MIDDLE}}", middle(button_states[0], button_slice, button_slice)},
        {"{{BUTTON_HOVER_EDGES}}", css_image(button_states[1])},
        {"{{BUTTON_HOVER_MIDDLE}}", middle(button_states[1], button_slice, button_slice)},
        {"{{BUTTON_PRESSED_EDGES}}", css_image(button_states[2])},
        {"{{BUTTON_PRESSED_MIDDLE}}", middle(button_states[2], button_slice, button_slice)},
        {"{{CHECK_W}}", std::to_string(cw)},
        {"{{CHECK_H}}", std::to_string(ch)},
        {"{{CHECK_OFF}}", cell(checks, 0, 0, cw, ch)},
        {"{{CHECK_OFF_HOVER}}", cell(checks, 1, 0, cw, ch)},
        {"{{CHECK_OFF_PRESSED}}", cell(checks, 2, 0, cw, ch)},
        {"{{CHECK_ON}}", cell(checks, 0, 1, cw, ch)},
        {"{{CHECK_ON_HOVER}}", cell(checks, 1, 1, cw, ch)},
        {"{{CHECK_ON_PRESSED}}", cell(checks, 2, 1, cw, ch)},
        {"{{RADIO_W}}", std::to_string(rw)},
        {"{{RADIO_H}}", std::to_string(rh)},
        {"{{RADIO_OFF}}", cell(radios, 0, 0, rw, rh)},
        {"{{RADIO_OFF_HOVER}}", cell(radios, 1, 0, rw, rh)},
        {"{{RADIO_OFF_PRESSED}}", cell(radios, 2, 0, rw, rh)},
        {"{{RADIO_OFF_DISABLED}}", cell(radios, 3, 0, rw, rh)},
        {"{{RADIO_ON}}", cell(radios, 0, 1, rw, rh)},
        {"{{RADIO_ON_HOVER}}", cell(radios, 1, 1, rw, rh)},
        {"{{RADIO_ON_PRESSED}}", cell(radios, 2, 1, rw, rh)},
        {"{{RADIO_ON_DISABLED}}", cell(radios, 3, 1, rw, rh)},
        {"{{SLIDER_SLICE}}", std::to_string(slider_slice)},
        {"{{SLIDER_SLICES}}", std::to_string(2 * slider_slice)},
        {"{{H_SLIDER_EDGES}}", css_image(h_slider)},
        {"{{H_SLIDER_MIDDLE}}", middle(h_slider, slider_slice, 0)},
        {"{{H_SLIDER_H}}", std::to_string(h_slider.height)},
        {"{{V_SLIDER_EDGES}}", css_image(v_slider)},
        {"{{V_SLIDER_MIDDLE}}", middle(v_slider, 0, slider_slice)},
        {"{{V_SLIDER_W}}", std::to_string(v_slider.width)},
    };
    for (const auto& [key, value] : values) {
        replace_all(css, key, value);
    }
    return css;
}

}  // namespace tradewick::components
