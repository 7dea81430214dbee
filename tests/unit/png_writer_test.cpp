// PNG files of skin images: well-formed chunks, stored deflate blocks, the pixels unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/png_writer.h"

namespace tradewick::components {
namespace {

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

// Splits a PNG file into its chunks, checking the signature and every chunk's CRC.
std::vector<Chunk> chunks_of(const std::vector<uint8_t>& png) {
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(png.size() > 8 && std::equal(signature.begin(), signature.end(), png.begin()));
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = get32(png, at);
        EXPECT_LE(at + 12 + length, png.size());
        const uint32_t crc = get32(png, at + 8 + length);
        EXPECT_EQ(crc, crc32(&png[at + 4], 4 + length)) << "chunk at " << at;
        chunks.push_back(
            {std::string(png.begin() + at + 4, png.begin() + at + 8),
             std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

// The bytes inside a zlib stream made of stored blocks; checks the header and the Adler-32.
std::vector<uint8_t> inflate_stored(const std::vector<uint8_t>& z) {
    EXPECT_EQ((z[0] << 8 | z[1]) % 31, 0) << "zlib header check";
    EXPECT_EQ(z[0] & 0x0F, 8) << "deflate";
    std::vector<uint8_t> out;
    size_t at = 2;
    for (bool last = false; !last;) {
        last = z.at(at) & 1;
        EXPECT_EQ(z[at] >> 1 & 3, 0) << "stored block";
        const unsigned n = z.at(at + 1) | z.at(at + 2) << 8;
        EXPECT_EQ(n ^ 0xFFFF, unsigned(z.at(at + 3) | z.at(at + 4) << 8));
        out.insert(out.end(), z.begin() + at + 5, z.begin() + at + 5 + n);
        at += 5 + n;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : out) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(get32(z, at), b << 16 | a);
    EXPECT_EQ(at + 4, z.size());
    return out;
}

SkinImage pattern(uint32_t w, uint32_t h) {
    SkinImage image{"p.bmp", w, h, {}};
    for (uint32_t i = 0; i < w * h * 4; ++i) {
        image.rgba.push_back(static_cast<uint8_t>(i * 7 + i / 13));
    }
    return image;
}

TEST(PngWriter, Crc32MatchesTheStandardCheckValue) {
    const std::string text = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0xCBF43926u);
}

TEST(PngWriter, FileHoldsTheImageRowByRow) {
    // 3 x 2 fits one block; 200 x 100 needs two (80,100 bytes of rows).
    for (const auto& [w, h] : {std::pair{3u, 2u}, std::pair{200u, 100u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const SkinImage image = pattern(w, h);
        const auto chunks = chunks_of(encode_png(image));
        ASSERT_EQ(chunks.size(), 3u);
        EXPECT_EQ(chunks[0].type, "IHDR");
        EXPECT_EQ(chunks[1].type, "IDAT");
        EXPECT_EQ(chunks[2].type, "IEND");
        EXPECT_TRUE(chunks[2].data.empty());
        const auto& ihdr = chunks[0].data;
        ASSERT_EQ(ihdr.size(), 13u);
        EXPECT_EQ(get32(ihdr, 0), w);
        EXPECT_EQ(get32(ihdr, 4), h);
        EXPECT_EQ(std::vector<uint8_t>(ihdr.begin() + 8, ihdr.end()),
                  (std::vector<uint8_t>{8, 6, 0, 0, 0}));
        const auto rows = inflate_stored(chunks[1].data);
        ASSERT_EQ(rows.size(), size_t{h} * (w * 4 + 1));
        for (uint32_t y = 0; y < h; ++y) {
            const auto* row = &rows[y * (w * 4 + 1)];
            EXPECT_EQ(row[0], 0) << "row " << y << " unfiltered";
            EXPECT_TRUE(std::equal(row + 1, row + 1 + w * 4, &image.rgba[y * w * 4])) << y;
        }
    }
}

TEST(PngWriter, EmptyOrMalformedImagesGiveNoFile) {
    EXPECT_TRUE(encode_png({"a", 0, 5, {}}).empty());
    EXPECT_TRUE(encode_png({"a", 5, 0, {}}).empty());
    EXPECT_TRUE(encode_png({"a", 2, 2, std::vector<uint8_t>(15)}).empty());
}

}  // namespace
}  // namespace tradewick::components
