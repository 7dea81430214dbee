// Writing skin images as PNG files, quickly: the style sheet inlines them at start-up.
#pragma once

#include <cstdint>
#include <vector>

#include "core/skin_format.h"

namespace tradewick {

/// `image` as a PNG file: 8-bit RGBA (colour type 6), no interlacing, every row unfiltered
/// and the pixel data in stored (uncompressed) deflate blocks.
/// - Writing costs one pass over the pixels; the file is a little larger than the pixels.
/// - An empty image (no width or no height) or one whose pixel buffer is not width * height * 4
///   bytes gives an empty vector: PNG has no empty images.
std::vector<uint8_t> encode_png(const SkinImage& image);

/// The CRC-32 of `size` bytes at `data` as PNG chunks and gzip use it (polynomial 0xEDB88320).
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

}  // namespace tradewick
