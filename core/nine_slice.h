// Drawing a 9-slice skin image at any size, once, into plain pixels.
#pragma once

#include <cstdint>

#include "core/skin_format.h"

namespace tradewick {

/// `image` drawn at `width` x `height` device pixels as a 9-slice picture:
/// - the corners keep their size: `slice` image pixels each way, times `scale` (1 on ordinary
///   screens, 2 on HiDPI ones), each image pixel a `scale` x `scale` block, never blurred;
/// - the edges are stretched along their length, the middle both ways, with linear filtering
///   that never reaches across into the edges;
/// - a target narrower (or lower) than its two edges shares the room between them equally;
/// - an empty target, or an image smaller than its two edges, gives an empty image.
/// The result is named like `image`; its pixels are straight-alpha RGBA, as in every SkinImage.
SkinImage nine_slice(const SkinImage& image, uint32_t slice, uint32_t width, uint32_t height,
                     uint32_t scale);

}  // namespace tradewick
