/*
 * Resizes a picture by working out, for each axis on its own, which two source pixels every target
 * column and row blends, then crossing the two lists. axis_samples builds a list in target order
 * as leading edge, middle, trailing edge; nine_slice checks the input first, since axis_samples
 * relies on it, then writes the pixels row by row.
 */
#include "core/nine_slice.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tradewick {

namespace {

// Where one target pixel along an axis takes its colour from: a blend of two source
// pixels, `weight` of the second.
struct Sample {
    uint32_t first;
    uint32_t second;
    float weight;
};

// The samples for every target pixel along one axis of `source` image pixels.
std::vector<Sample> axis_samples(uint32_t source, uint32_t slice, uint32_t target, uint32_t scale) {
    // The two edges can never take more than the target, so the subtraction for the middle does
    // not wrap. With wanted 4 and target 5, lead is 2, trail 3 and middle 0.
    const uint32_t wanted = slice * scale;
    const uint32_t lead = std::min(wanted, target / 2);
    const uint32_t trail = std::min(wanted, target - target / 2);
    const uint32_t middle = target - lead - trail;
    // At least 1, because nine_slice turns away images of 2 * slice or less; the source_middle - 1
    // below depends on it.
    const uint32_t source_middle = source - 2 * slice;

    std::vector<Sample> samples;
    samples.reserve(target);
    // Edges: nearest image pixel, so each one becomes a sharp block.
    auto edge = [&](uint32_t start, uint32_t length) {
        for (uint32_t i = 0; i < length; ++i) {
            // Half a pixel is added to sample at centres. With slice 4 and length 8, targets 0 and
            // 1 take pixel 0, and 2 and 3 take pixel 1.
            const auto at =
                std::min<uint32_t>(slice - 1, static_cast<uint32_t>((i + 0.5) * slice / length));
            samples.push_back({start + at, start + at, 0.0f});
        }
    };
    edge(0, lead);
    for (uint32_t i = 0; i < middle; ++i) {
        // Stretching 2 source pixels to 4 gives u = 0, 0.25, 0.75, 1: the outer two are clamped
        // from -0.25 and 1.25, which keeps edge pixels out of the blend.
        const double u = std::clamp((i + 0.5) * source_middle / middle - 0.5, 0.0,
                                    static_cast<double>(source_middle - 1));
        const auto first = static_cast<uint32_t>(u);
        const uint32_t second = std::min(first + 1, source_middle - 1);
        samples.push_back({slice + first, slice + second, static_cast<float>(u - first)});
    }
    edge(source - slice, trail);
    return samples;
}

}  // namespace

SkinImage nine_slice(const SkinImage& image, uint32_t slice, uint32_t width, uint32_t height,
                     uint32_t scale) {
    SkinImage out{image.name, 0, 0, {}};
    // The exact size check keeps every later read inside the buffer.
    if (width == 0 || height == 0 || scale == 0 || image.width <= 2 * slice ||
        image.height <= 2 * slice || image.rgba.size() != size_t{image.width} * image.height * 4) {
        return out;
    }
    const auto xs = axis_samples(image.width, slice, width, scale);
    const auto ys = axis_samples(image.height, slice, height, scale);
    out.width = width;
    out.height = height;
    out.rgba.resize(size_t{width} * height * 4);

    // Blends in premultiplied form, so transparent pixels lend no colour to their neighbours.
    auto pixel = [&image](uint32_t x, uint32_t y, float(&p)[4]) {
        const uint8_t* s = &image.rgba[(size_t{y} * image.width + x) * 4];
        const float a = s[3] / 255.0f;
        p[0] = s[0] * a;
        p[1] = s[1] * a;
        p[2] = s[2] * a;
        p[3] = s[3];
    };
    uint8_t* to = out.rgba.data();
    for (const Sample& y : ys) {
        for (const Sample& x : xs) {
            float c[4][4];
            pixel(x.first, y.first, c[0]);
            pixel(x.second, y.first, c[1]);
            pixel(x.first, y.second, c[2]);
            pixel(x.second, y.second, c[3]);
            float blend[4];
            for (int k = 0; k < 4; ++k) {
                const float top = c[0][k] + (c[1][k] - c[0][k]) * x.weight;
                const float bottom = c[2][k] + (c[3][k] - c[2][k]) * x.weight;
                blend[k] = top + (bottom - top) * y.weight;
            }
            const float alpha = blend[3];
            for (int k = 0; k < 3; ++k) {
                // Undoes the premultiplication. Opaque red halfway to a transparent pixel blends
                // to red 127.5 and alpha 127.5, which gives back full red 255; zero alpha has no
                // colour to recover.
                const float straight = alpha > 0 ? blend[k] * 255.0f / alpha : 0.0f;
                to[k] = static_cast<uint8_t>(std::lround(std::clamp(straight, 0.0f, 255.0f)));
            }
            to[3] = static_cast<uint8_t>(std::lround(std::clamp(alpha, 0.0f, 255.0f)));
            to += 4;
        }
    }
    return out;
}

}  // namespace tradewick
