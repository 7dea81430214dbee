// The skin file: settings and images of one skin in a small binary container of our own.
// Toolkit-free, so the build-time packer and the unit tests need nothing but the standard library.
// The byte layout is described in resources/skin/FORMAT.md.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tradewick {

/// A colour as three bytes, in the order the skin stores them.
struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    /// Colours are equal when all three bytes are.
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// One named image: width * height pixels of 4 bytes (R, G, B, straight alpha), row by row.
struct SkinImage {
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;

    /// Images are equal when name, size and every pixel are.
    friend bool operator==(const SkinImage&, const SkinImage&) = default;
};

/// Everything a skin holds. The defaults are those of the standard skin.
struct SkinData {
    std::string application = "Standard Skin";
    std::string author;
    std::string description;
    std::string skin_author = "Halvern";
    int hue = 0;
    Rgb back_color{0x9A, 0xB6, 0xC2};
    Rgb fore_color{0, 0, 0};
    Rgb panel_color{0x9A, 0xB6, 0xC2};
    Rgb panel_text_color{0, 0, 0};
    bool apply_colors = false;
    bool skin_client_area = true;
    std::vector<SkinImage> images;

    /// The image called `name`, or nullptr when the skin has none of that name.
    const SkinImage* find_image(std::string_view name) const;

    /// Skins are equal when all settings and all images (in order) are.
    friend bool operator==(const SkinData&, const SkinData&) = default;
};

/// A skin file or settings text that cannot be read; the message names the fault and its place.
class SkinFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Largest width or height of a skin image, in pixels.
inline constexpr uint32_t max_skin_image_side = 16384;

/// Encodes `data` as a skin file. Throws std::invalid_argument for data that could not be read
/// back: an empty, overlong or repeated image name, a size out of range, or a pixel buffer whose
/// length is not width * height * 4.
std::vector<uint8_t> write_skin(const SkinData& data);

/// Decodes a skin file. Throws SkinFormatError on anything malformed (bad magic, unknown
/// version, truncation, bad sizes, repeated names, missing or bad settings, trailing bytes);
/// never reads outside `bytes`.
SkinData parse_skin(std::span<const uint8_t> bytes);

/// The settings of `data` as the settings block holds them: "key=value\n" lines.
std::string settings_text(const SkinData& data);

/// The keys of the settings block; a skin file sets each exactly once.
std::span<const std::string_view> setting_keys();

/// Sets the setting `key` of `data` from its text `value` (as the settings block writes it).
/// Returns false, changing nothing, when `key` is not a setting; throws SkinFormatError naming
/// key and value when the value is not one the key takes.
bool read_setting(std::string_view key, std::string_view value, SkinData& data);

/// Reads settings lines ("key=value", one a line, every line ending in "\n") into `data`.
/// Every key must be present exactly once; unknown keys are ignored. Throws SkinFormatError
/// naming the line on a malformed line, a bad value, a repeated or a missing key.
void read_settings(std::string_view text, SkinData& data);

/// The w * h pixels of `image` whose top-left corner is (x, y), under the same name.
/// Throws std::out_of_range when the rectangle reaches outside the image.
SkinImage crop(const SkinImage& image, uint32_t x, uint32_t y, uint32_t w, uint32_t h);

/// `image` with the hue of every pixel turned by `degrees` (0 or a multiple of 360: unchanged);
/// greys, lightness, saturation and alpha stay as they are.
SkinImage rotate_hue(const SkinImage& image, int degrees);

}  // namespace tradewick
