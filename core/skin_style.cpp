#include "core/skin_style.h"

#include "core/png_writer.h"
#include "skin_style_template.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tradewick {

namespace {

// The images the look is drawn from.
constexpr std::string_view button_image = "galaxy-button.bmp";
constexpr std::string_view h_slider_image = "galaxy-h-slider.bmp";
constexpr std::string_view v_slider_image = "galaxy-v-slider.bmp";
constexpr std::string_view check_image = "checkboxes.tga";
constexpr std::string_view radio_image = "radiobuttons.tga";
constexpr std::string_view required_images[] = {button_image,   check_image,    radio_image,
                                                h_slider_image, v_slider_image, skin_panel_image};

// Widths of the 9-slice edges, in image pixels, as the images are drawn.
constexpr uint32_t button_slice = 6;
constexpr uint32_t slider_slice = 5;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};

// Keeps or drops what lies between the lines "{{#name}}" and "{{/name}}"; the two marker lines
// go either way.
void fill_section(std::string& text, std::string_view name, bool keep) {
    const std::string open = "{{#" + std::string(name) + "}}\n";
    const std::string close = "{{/" + std::string(name) + "}}\n";
    for (size_t begin; (begin = text.find(open)) != std::string::npos;) {
        const size_t end = text.find(close, begin);
        if (end == std::string::npos) {
            throw std::logic_error("skin style template: section \"" + std::string(name) +
                                   "\" is not closed");
        }
        if (keep) {
            text.erase(end, close.size());
            text.erase(begin, open.size());
        } else {
            text.erase(begin, end + close.size() - begin);
        }
    }
}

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
std::string css_image(const SkinImageUrl& url, std::string_view id, const SkinImage& image) {
    if (size_t{image.width} * image.height > 64 * 64) {
        return url(id, image);
    }
    return "-gtk-scaled(" + url(id, image) + ", " + url(std::string(id) + "@2x", doubled(image)) +
           ")";
}

// The middle of a 9-slice image, all but `x` pixels left and right and `y` top and bottom, with
// its edge pixels copied once more on each cut side. GTK scales a background image against
// transparent beyond its edges, which would draw a dark seam where the middle meets the edges;
// the copies take that seam, and the sheet sizes the layer so that they lie under the edges.
SkinImage padded_middle(const SkinImage& from, uint32_t x, uint32_t y) {
    const SkinImage middle = crop(from, x, y, from.width - 2 * x, from.height - 2 * y);
    const uint32_t px = x > 0 ? 1 : 0, py = y > 0 ? 1 : 0;
    SkinImage out{middle.name, middle.width + 2 * px, middle.height + 2 * py, {}};
    out.rgba.resize(size_t{out.width} * out.height * 4);
    for (uint32_t oy = 0; oy < out.height; ++oy) {
        const uint32_t sy = std::min(middle.height - 1, oy > py ? oy - py : 0);
        for (uint32_t ox = 0; ox < out.width; ++ox) {
            const uint32_t sx = std::min(middle.width - 1, ox > px ? ox - px : 0);
            std::copy_n(&middle.rgba[(size_t{sy} * middle.width + sx) * 4], 4,
                        &out.rgba[(size_t{oy} * out.width + ox) * 4]);
        }
    }
    return out;
}

// The size of a padded middle's layer along one side: the room between the edges (100% less
// `slice` pixels each end), grown by the share of the two copied pixels.
std::string middle_size(uint32_t slice, uint32_t middle_length) {
    if (slice == 0 || middle_length == 0) {
        return "100%";
    }
    return "calc((100% - " + std::to_string(2 * slice) + "px) * " +
           std::to_string(middle_length + 2) + " / " + std::to_string(middle_length) + ")";
}

}  // namespace

std::span<const std::string_view> skin_style_images() {
    return required_images;
}

std::string_view missing_style_image(const SkinData& data) {
    for (std::string_view name : required_images) {
        if (!data.find_image(name)) {
            return name;
        }
    }
    return {};
}

// Written uncompressed: squeezing some thirty small images costs more time than reading the
// larger text does.
std::string skin_image_data_url(const SkinImage& image) {
    const std::vector<uint8_t> png = encode_png(image);
    std::unique_ptr<gchar, GFree> base64(g_base64_encode(png.data(), png.size()));
    return std::string("url(\"data:image/png;base64,") + base64.get() + "\")";
}

std::string skin_style_sheet(const SkinData& data) {
    return skin_style_sheet(
        data, [](std::string_view, const SkinImage& image) { return skin_image_data_url(image); });
}

std::string skin_style_sheet(const SkinData& data, const SkinImageUrl& url) {
    if (const std::string_view missing = missing_style_image(data); !missing.empty()) {
        throw std::invalid_argument("skin \"" + data.application + "\" has no image \"" +
                                    std::string(missing) + "\"");
    }
    // Every image is turned by the skin's hue first (0: as drawn).
    auto image = [&data](std::string_view name) {
        return rotate_hue(*data.find_image(name), data.hue);
    };
    const SkinImage button = image(button_image);
    const SkinImage checks = image(check_image);
    const SkinImage radios = image(radio_image);
    const SkinImage h_slider = image(h_slider_image);
    const SkinImage v_slider = image(v_slider_image);
    const SkinImage panel_art = image(skin_panel_image);

    // Button: normal | hover | pressed side by side.
    const uint32_t bw = button.width / 3;
    // Check boxes: 3 x 2 cells, radio buttons 4 x 2; top row off, bottom row on.
    const uint32_t cw = checks.width / 3, ch = checks.height / 2;
    const uint32_t rw = radios.width / 4, rh = radios.height / 2;
    auto cell = [&url](std::string_view id, const SkinImage& from, uint32_t col, uint32_t row,
                       uint32_t w, uint32_t h) {
        return css_image(url, id, crop(from, col * w, row * h, w, h));
    };
    // The middle of a 9-slice image. The sheet draws the edges as a border image and stretches
    // the middle as a background layer, since GTK never draws a border image's middle.
    auto middle = [&url](std::string_view id, const SkinImage& from, uint32_t x, uint32_t y) {
        return css_image(url, id, padded_middle(from, x, y));
    };
    // Its layer's size, for an image `w` x `h` with `x` and `y` pixel edges.
    auto layer_size = [](uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
        return middle_size(x, w - 2 * x) + " " + middle_size(y, h - 2 * y);
    };
    const SkinImage button_states[] = {crop(button, 0, 0, bw, button.height),
                                       crop(button, bw, 0, bw, button.height),
                                       crop(button, 2 * bw, 0, bw, button.height)};

    const Rgb panel = data.panel_color;
    const Rgb selection = mix(panel, Rgb{0x10, 0x20, 0x30}, 0.6);

    std::string css(skin_style_template);
    // With SkinClientArea the window's face takes the skin's back colour; with ApplyColors the
    // skin's colours go into the controls as well, not only into the client area and labels.
    fill_section(css, "SKIN_CLIENT_AREA", data.skin_client_area);
    fill_section(css, "APPLY_COLORS", data.apply_colors);

    const std::pair<std::string_view, std::string> values[] = {
        {"{{BACK}}", css_color(data.back_color)},
        {"{{FORE}}", css_color(data.fore_color)},
        {"{{PANEL}}", css_color(panel)},
        {"{{PANEL_TEXT}}", css_color(data.panel_text_color)},
        {"{{PANEL_SHADE}}", css_color(mix(panel, Rgb{0, 0, 0}, 0.12))},
        {"{{PANEL_DARK}}", css_color(mix(panel, Rgb{0, 0, 0}, 0.45))},
        {"{{PANEL_LIGHT}}", css_color(mix(panel, Rgb{255, 255, 255}, 0.5))},
        {"{{TROUGH}}", css_color(mix(panel, Rgb{0, 0, 0}, 0.08))},
        {"{{SELECTION}}", css_color(selection)},
        {"{{SELECTION_TEXT}}", css_color(text_on(selection))},
        {"{{PANEL_SLICE}}", std::to_string(skin_panel_slice)},
        {"{{PANEL_MIDDLE_SIZE}}",
         layer_size(panel_art.width, panel_art.height, skin_panel_slice, skin_panel_slice)},
        {"{{PANEL_EDGES}}", url("panel-edges", panel_art)},
        {"{{PANEL_MIDDLE}}", middle("panel-middle", panel_art, skin_panel_slice, skin_panel_slice)},
        {"{{BUTTON_SLICE}}", std::to_string(button_slice)},
        {"{{BUTTON_MIDDLE_SIZE}}", layer_size(bw, button.height, button_slice, button_slice)},
        {"{{BUTTON_NORMAL_EDGES}}", css_image(url, "button-normal-edges", button_states[0])},
        {"{{BUTTON_NORMAL_MIDDLE}}",
         middle("button-normal-middle", button_states[0], button_slice, button_slice)},
        {"{{BUTTON_HOVER_EDGES}}", css_image(url, "button-hover-edges", button_states[1])},
        {"{{BUTTON_HOVER_MIDDLE}}",
         middle("button-hover-middle", button_states[1], button_slice, button_slice)},
        {"{{BUTTON_PRESSED_EDGES}}", css_image(url, "button-pressed-edges", button_states[2])},
        {"{{BUTTON_PRESSED_MIDDLE}}",
         middle("button-pressed-middle", button_states[2], button_slice, button_slice)},
        {"{{CHECK_W}}", std::to_string(cw)},
        {"{{CHECK_H}}", std::to_string(ch)},
        {"{{CHECK_OFF}}", cell("check-off", checks, 0, 0, cw, ch)},
        {"{{CHECK_OFF_HOVER}}", cell("check-off-hover", checks, 1, 0, cw, ch)},
        {"{{CHECK_OFF_PRESSED}}", cell("check-off-pressed", checks, 2, 0, cw, ch)},
        {"{{CHECK_ON}}", cell("check-on", checks, 0, 1, cw, ch)},
        {"{{CHECK_ON_HOVER}}", cell("check-on-hover", checks, 1, 1, cw, ch)},
        {"{{CHECK_ON_PRESSED}}", cell("check-on-pressed", checks, 2, 1, cw, ch)},
        {"{{RADIO_W}}", std::to_string(rw)},
        {"{{RADIO_H}}", std::to_string(rh)},
        {"{{RADIO_OFF}}", cell("radio-off", radios, 0, 0, rw, rh)},
        {"{{RADIO_OFF_HOVER}}", cell("radio-off-hover", radios, 1, 0, rw, rh)},
        {"{{RADIO_OFF_PRESSED}}", cell("radio-off-pressed", radios, 2, 0, rw, rh)},
        {"{{RADIO_OFF_DISABLED}}", cell("radio-off-disabled", radios, 3, 0, rw, rh)},
        {"{{RADIO_ON}}", cell("radio-on", radios, 0, 1, rw, rh)},
        {"{{RADIO_ON_HOVER}}", cell("radio-on-hover", radios, 1, 1, rw, rh)},
        {"{{RADIO_ON_PRESSED}}", cell("radio-on-pressed", radios, 2, 1, rw, rh)},
        {"{{RADIO_ON_DISABLED}}", cell("radio-on-disabled", radios, 3, 1, rw, rh)},
        {"{{SLIDER_SLICE}}", std::to_string(slider_slice)},
        {"{{H_SLIDER_MIDDLE_SIZE}}", layer_size(h_slider.width, h_slider.height, slider_slice, 0)},
        {"{{V_SLIDER_MIDDLE_SIZE}}", layer_size(v_slider.width, v_slider.height, 0, slider_slice)},
        {"{{H_SLIDER_EDGES}}", css_image(url, "h-slider-edges", h_slider)},
        {"{{H_SLIDER_MIDDLE}}", middle("h-slider-middle", h_slider, slider_slice, 0)},
        {"{{H_SLIDER_H}}", std::to_string(h_slider.height)},
        {"{{V_SLIDER_EDGES}}", css_image(url, "v-slider-edges", v_slider)},
        {"{{V_SLIDER_MIDDLE}}", middle("v-slider-middle", v_slider, 0, slider_slice)},
        {"{{V_SLIDER_W}}", std::to_string(v_slider.width)},
    };
    for (const auto& [key, value] : values) {
        replace_all(css, key, value);
    }
    return css;
}

}  // namespace tradewick
