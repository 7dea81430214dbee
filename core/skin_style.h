// The skin's style sheet: the look as CSS text, made from the skin's settings and images.
// Toolkit-free, so the sheet can be checked without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/skin_format.h"

namespace tradewick {

/// CSS class of every dressed window; all of the sheet's rules hang below `window.tw-skinned`,
/// so windows the skin was not given keep the system look.
inline constexpr const char* skinned_window_class = "tw-skinned";
/// CSS class of the header frame, drawn as the skin's bevelled panel.
inline constexpr const char* skin_header_class = "tw-header";
/// CSS class of a header frame that draws the panel itself (see Skin::panel_texture); the
/// style sheet then gives it the panel's colours only.
inline constexpr const char* skin_drawn_panel_class = "tw-drawn-panel";
/// CSS class of the skin's labels (SkinLabel sets it).
inline constexpr const char* skin_label_class = "tw-skin-label";
/// CSS class of the category picker's button, and of the window of its open list, which also
/// takes the classes of the window the picker is in.
inline constexpr const char* skin_picker_class = "tw-picker";
inline constexpr const char* skin_picker_list_class = "tw-picker-list";

/// Name of the skin's bevelled panel image, the header frame's picture.
inline constexpr std::string_view skin_panel_image = "galaxy.bmp";
/// Width of the panel image's 9-slice edges, in image pixels, as the image is drawn.
inline constexpr uint32_t skin_panel_slice = 8;

/// The names of the images the style sheet is drawn from ("galaxy-button.bmp", "galaxy.bmp",
/// ...); a skin must hold every one of them.
std::span<const std::string_view> skin_style_images();

/// The first of skin_style_images() that `data` does not hold; empty when it holds them all.
std::string_view missing_style_image(const SkinData& data);

/// The style sheet for `data`: a fixed template filled from the skin's colours and settings,
/// every image turned by the skin's hue and inlined as PNG data: URLs (small ones with a copy
/// of double size for screens of two device pixels to the pixel). Throws std::invalid_argument
/// when `data` lacks one of skin_style_images().
std::string skin_style_sheet(const SkinData& data);

/// Gives the CSS url() for one of the sheet's images: `id` names the image's place in the
/// sheet ("button-normal-edges", "check-on@2x", ...), unique within one sheet; `image` is the
/// image, hue turned, cropped and doubled as drawn.
using SkinImageUrl = std::function<std::string(std::string_view id, const SkinImage& image)>;

/// The same sheet as skin_style_sheet(data), with every image reached through `url` instead of
/// being inlined, so a sheet whose images are stored elsewhere (made once, at build time) stays
/// rule for rule the same. Throws std::invalid_argument as skin_style_sheet does.
std::string skin_style_sheet(const SkinData& data, const SkinImageUrl& url);

/// `image` as a CSS url() holding a PNG data: URL, the inlined form skin_style_sheet(data) uses.
std::string skin_image_data_url(const SkinImage& image);

}  // namespace tradewick
