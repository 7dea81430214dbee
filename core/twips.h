// Geometry in twips, the unit every stored position and size is kept in.
#pragma once

namespace tradewick {

/// Twips per logical pixel: 1/1440 inch at 96 dots per inch.
inline constexpr float twips_per_pixel = 15.0f;

/// A control's rectangle in twips, relative to its container.
struct TwipsRect {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    bool operator==(const TwipsRect&) const = default;
};

}  // namespace tradewick
