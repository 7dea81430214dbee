// Drawing 9-slice skin images at a size: corners kept sharp, edges and middle stretched.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/nine_slice.h"

namespace tradewick::components {
namespace {

using Pixel = std::array<uint8_t, 4>;

// 6 x 6 with 2-pixel edges: every pixel a different opaque colour (x * 40, y * 40, 200).
SkinImage gradient() {
    SkinImage image{"panel.bmp", 6, 6, {}};
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 6; ++x) {
            image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(x * 40),
                                                 static_cast<uint8_t>(y * 40), 200, 255});
        }
    }
    return image;
}

Pixel at(const SkinImage& image, uint32_t x, uint32_t y) {
    const uint8_t* p = &image.rgba[(size_t{y} * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(NineSlice, AtItsOwnSizeTheImageComesBackUnchanged) {
    const SkinImage image = gradient();
    EXPECT_EQ(nine_slice(image, 2, 6, 6, 1), image);
}

TEST(NineSlice, CornersAndEdgesKeepTheirSizeWhileTheMiddleStretches) {
    const SkinImage image = gradient();
    const SkinImage out = nine_slice(image, 2, 30, 10, 1);
    ASSERT_EQ(out.width, 30u);
    ASSERT_EQ(out.height, 10u);
    // Corners: the image's own corner pixels, at the four corners of the target.
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 2; ++x) {
            EXPECT_EQ(at(out, x, y), at(image, x, y));
            EXPECT_EQ(at(out, 28 + x, y), at(image, 4 + x, y));
            EXPECT_EQ(at(out, x, 8 + y), at(image, x, 4 + y));
            EXPECT_EQ(at(out, 28 + x, 8 + y), at(image, 4 + x, 4 + y));
        }
    }
    // The middle blends only the image's middle: red from 80 to 120, green from 80 to 120.
    for (uint32_t y = 2; y < 8; ++y) {
        for (uint32_t x = 2; x < 28; ++x) {
            const Pixel p = at(out, x, y);
            EXPECT_GE(p[0], 80);
            EXPECT_LE(p[0], 120);
            EXPECT_GE(p[1], 80);
            EXPECT_LE(p[1], 120);
        }
    }
    // ... and really stretches it: both middle colours reach the target's middle.
    EXPECT_EQ(at(out, 2, 2)[0], 80);
    EXPECT_EQ(at(out, 27, 2)[0], 120);
}

TEST(NineSlice, AtScaleTwoEveryCornerPixelBecomesASharpBlock) {
    const SkinImage image = gradient();
    const SkinImage out = nine_slice(image, 2, 24, 24, 2);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(at(out, x, y), at(image, x / 2, y / 2)) << x << "," << y;
            EXPECT_EQ(at(out, 20 + x, 20 + y), at(image, 4 + x / 2, 4 + y / 2)) << x << "," << y;
        }
    }
}

TEST(NineSlice, TransparentPixelsLendNoColour) {
    // Middle: an opaque blue pixel beside a fully transparent green one.
    SkinImage image{"cell.tga", 4, 3, std::vector<uint8_t>(4 * 3 * 4, 255)};
    auto set = [&image](uint32_t x, uint32_t y, Pixel p) {
        std::copy(p.begin(), p.end(), &image.rgba[(size_t{y} * 4 + x) * 4]);
    };
    set(1, 1, {0, 0, 255, 255});
    set(2, 1, {0, 255, 0, 0});
    const SkinImage out = nine_slice(image, 1, 12, 3, 1);
    for (uint32_t x = 1; x < 11; ++x) {
        const Pixel p = at(out, x, 1);
        if (p[3] > 0) {
            EXPECT_EQ(p[1], 0) << "green leaked in at " << x;
            EXPECT_EQ(p[2], 255) << x;
        }
    }
    EXPECT_EQ(at(out, 1, 1)[3], 255);
    EXPECT_EQ(at(out, 10, 1)[3], 0);
}

struct SizeCase {
    const char* what;
    uint32_t width, height, scale;
    uint32_t out_width, out_height;
};

TEST(NineSlice, SizesAtTheLimits) {
    const SizeCase cases[] = {
        {"narrower than two edges", 3, 6, 1, 3, 6},
        {"one pixel", 1, 1, 1, 1, 1},
        {"edges at scale 2 need more room than there is", 6, 6, 2, 6, 6},
        {"no width", 0, 6, 1, 0, 0},
        {"no height", 6, 0, 1, 0, 0},
        {"no scale", 6, 6, 0, 0, 0},
    };
    const SkinImage image = gradient();
    for (const auto& c : cases) {
        const SkinImage out = nine_slice(image, 2, c.width, c.height, c.scale);
        EXPECT_EQ(out.width, c.out_width) << c.what;
        EXPECT_EQ(out.height, c.out_height) << c.what;
        EXPECT_EQ(out.rgba.size(), size_t{c.out_width} * c.out_height * 4) << c.what;
    }
    // Squeezed edges are still drawn from the image's corners, nothing from its middle.
    const SkinImage squeezed = nine_slice(image, 2, 3, 3, 1);
    for (uint8_t channel : {at(squeezed, 0, 0)[0], at(squeezed, 0, 0)[1]}) {
        EXPECT_TRUE(channel == 0 || channel == 40) << int{channel};
    }
    for (uint8_t channel : {at(squeezed, 2, 2)[0], at(squeezed, 2, 2)[1]}) {
        EXPECT_TRUE(channel == 160 || channel == 200) << int{channel};
    }
}

TEST(NineSlice, AnImageWithoutAMiddleGivesNothing) {
    const SkinImage image = gradient();
    EXPECT_EQ(nine_slice(image, 3, 20, 20, 1).width, 0u);
    EXPECT_EQ(nine_slice(image, 4, 20, 20, 1).rgba.size(), 0u);
}

}  // namespace
}  // namespace tradewick::components
