// The skin file format: round trip, the packed standard skin, malformed files, crop and hue.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/skin_format.h"

namespace tradewick::components {
namespace {

using Bytes = std::vector<uint8_t>;

// A skin unlike the standard one in every setting, with text that needs escaping.
SkinData sample_skin() {
    // No setting keeps its default, so a field that the writer or the parser forgets comes back
    // changed and the round trip notices. The empty skin_author counts too, since the default is
    // "Halvern".
    SkinData d;
    d.application = "Test Skin \xC3\xA9t\xC3\xA9";
    d.author = "Back\\slash";
    // The equals sign inside the text must not be taken for the one that ends the key, and the
    // line feed must not end the settings line.
    d.description = "two\nlines\rand\ttab = ok";
    d.skin_author = "";
    d.hue = -30;
    d.back_color = {1, 2, 3};
    d.fore_color = {0xFF, 0x80, 0x00};
    d.panel_color = {0x10, 0x20, 0x30};
    d.panel_text_color = {0xAB, 0xCD, 0xEF};
    d.apply_colors = true;
    d.skin_client_area = false;
    d.images = {
        {"a.bmp", 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"b.tga", 1, 3, {9, 9, 9, 0, 10, 10, 10, 128, 11, 11, 11, 255}},
    };
    return d;
}

void append_u32(Bytes& out, uint32_t v) {
    // Lowest byte first: 2 becomes 02 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

void append_text(Bytes& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

// A skin file assembled by hand, so each test can break one part of it.
struct RawImage {
    std::string name;
    uint32_t width = 1;
    uint32_t height = 1;
    // Set apart from width and height, so a record can claim a size its data does not have. The
    // defaults agree: 1 x 1 x 4 = 4 bytes.
    size_t pixel_bytes = 4;
};

// Writes the parts in file order and checks none of them, so a caller may pass lengths and sizes
// that do not fit. With the six-byte magic the version sits at offset 6, the settings length at 7
// to 10 and the settings start at 11; the malformed cases rely on these offsets.
Bytes raw_skin(std::string_view magic, uint8_t version, std::string_view settings,
               const std::vector<RawImage>& images) {
    Bytes out;
    append_text(out, magic);
    out.push_back(version);
    append_u32(out, static_cast<uint32_t>(settings.size()));
    append_text(out, settings);
    append_u32(out, static_cast<uint32_t>(images.size()));
    for (const RawImage& image : images) {
        append_u32(out, static_cast<uint32_t>(image.name.size()));
        append_text(out, image.name);
        append_u32(out, image.width);
        append_u32(out, image.height);
        out.insert(out.end(), image.pixel_bytes, uint8_t{0x7F});
    }
    return out;
}

// Valid as it stands and ending in a line feed, so a case can append a further line or swap one
// piece and leave the rest intact.
const std::string good_settings = settings_text(SkinData{});

// Changes the first match alone: "#9AB6C2" stands in both back_color and panel_color, and
// back_color, which comes first, gets the new text.
std::string replace(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    // A missing search text is recorded here, then string::replace at npos throws
    // std::out_of_range, so a case cannot run on unbroken settings.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(SkinFormat, RoundTripKeepsEverySettingAndPixel) {
    const SkinData original = sample_skin();
    const SkinData back = parse_skin(write_skin(original));
    EXPECT_EQ(back, original);
    ASSERT_NE(back.find_image("b.tga"), nullptr);
    EXPECT_EQ(back.find_image("b.tga")->rgba[7], 128);
    EXPECT_EQ(back.find_image("c.tga"), nullptr);
}

// A round trip would still pass if writer and parser changed the format together, so the bytes are
// spelled out here.
TEST(SkinFormat, ByteLayoutIsTheDocumentedOne) {
    SkinData d;
    d.images = {{"ab", 1, 1, {10, 20, 30, 40}}};
    const Bytes file = write_skin(d);
    const std::string settings = settings_text(d);

    Bytes expected;
    append_text(expected, "TWSKIN");
    expected.push_back(1);
    append_u32(expected, static_cast<uint32_t>(settings.size()));
    append_text(expected, settings);
    append_u32(expected, 1);
    append_u32(expected, 2);
    append_text(expected, "ab");
    append_u32(expected, 1);
    append_u32(expected, 1);
    for (uint8_t b : {10, 20, 30, 40}) {
        expected.push_back(b);
    }
    EXPECT_EQ(file, expected);
    // Pins the key order and the defaults; empty texts keep their line, with nothing after the
    // equals sign.
    EXPECT_EQ(settings,
              "application=Standard Skin\nauthor=\ndescription=\nskin_author=Halvern\nhue=0\n"
              "back_color=#9AB6C2\nfore_color=#000000\npanel_color=#9AB6C2\n"
              "panel_text_color=#000000\napply_colors=false\nskin_client_area=true\n");
}

TEST(SkinFormat, PackedStandardSkinHoldsItsSettingsAndSixImages) {
#ifndef TRADEWICK_SKIN_FILE_FOR_TESTS
    GTEST_SKIP() << "TRADEWICK_SKIN_FILE_FOR_TESTS not defined: no packed skin to check";
#else
    std::ifstream in(TRADEWICK_SKIN_FILE_FOR_TESTS, std::ios::binary);
    ASSERT_TRUE(in) << TRADEWICK_SKIN_FILE_FOR_TESTS;
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const SkinData skin = parse_skin(file);

    EXPECT_EQ(skin.application, "Standard Skin");
    EXPECT_EQ(skin.author, "");
    EXPECT_EQ(skin.description, "");
    EXPECT_EQ(skin.skin_author, "Halvern");
    EXPECT_EQ(skin.hue, 0);
    EXPECT_EQ(skin.back_color, (Rgb{0x9A, 0xB6, 0xC2}));
    EXPECT_EQ(skin.fore_color, (Rgb{0, 0, 0}));
    EXPECT_EQ(skin.panel_color, (Rgb{0x9A, 0xB6, 0xC2}));
    EXPECT_EQ(skin.panel_text_color, (Rgb{0, 0, 0}));
    EXPECT_FALSE(skin.apply_colors);
    EXPECT_TRUE(skin.skin_client_area);

    struct Expected {
        const char* name;
        uint32_t width, height;
    };
    // The order matters as well as names and sizes, since the loop compares by index.
    const Expected images[] = {
        {"galaxy-button.bmp", 72, 28},   {"galaxy-h-slider.bmp", 83, 13},
        {"galaxy-v-slider.bmp", 13, 83}, {"checkboxes.tga", 51, 34},
        {"radiobuttons.tga", 64, 32},    {"galaxy.bmp", 316, 167},
    };
    ASSERT_EQ(skin.images.size(), std::size(images));
    for (size_t i = 0; i < std::size(images); ++i) {
        SCOPED_TRACE(images[i].name);
        EXPECT_EQ(skin.images[i].name, images[i].name);
        EXPECT_EQ(skin.images[i].width, images[i].width);
        EXPECT_EQ(skin.images[i].height, images[i].height);
        EXPECT_EQ(skin.images[i].rgba.size(), size_t{images[i].width} * images[i].height * 4);
    }
    // The button states are drawn, not left empty: some pixel of the image is opaque.
    const SkinImage* button = skin.find_image("galaxy-button.bmp");
    bool opaque = false;
    // Starts at the first alpha byte and steps one pixel at a time, so colour bytes of 255 do not
    // count.
    for (size_t i = 3; i < button->rgba.size(); i += 4) {
        opaque = opaque || button->rgba[i] == 255;
    }
    EXPECT_TRUE(opaque);
#endif
}

// Lengths and counts are stored ahead of their data and the file ends with pixels, so a shorter
// prefix lacks something already announced. The whole file is valid, which is why n stops one
// short of it.
TEST(SkinFormat, EveryTruncationIsRejected) {
    const Bytes file = write_skin(sample_skin());
    for (size_t n = 0; n < file.size(); ++n) {
        SCOPED_TRACE("first " + std::to_string(n) + " bytes");
        EXPECT_THROW(parse_skin(std::span(file).first(n)), SkinFormatError);
    }
}

// Overwriting a byte may still give a valid file, so a normal return passes as well as a
// SkinFormatError. What the test rules out is another exception, such as std::bad_alloc after a
// length byte has become 0xFF.
TEST(SkinFormat, AnyCorruptByteIsReadOrRejectedCleanly) {
    const Bytes file = write_skin(sample_skin());
    for (size_t at = 0; at < file.size(); ++at) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0x80}, uint8_t{0xFF}}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " := " + std::to_string(value));
            Bytes bad = file;
            bad[at] = value;
            try {
                parse_skin(bad);  // a changed pixel or letter may still be a valid file
            } catch (const SkinFormatError&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << "unexpected " << typeid(e).name() << ": " << e.what();
            }
        }
    }
}

TEST(SkinFormat, TruncationMessageNamesWhatAndWhere) {
    // 2 x 2 pixels need 16 bytes and the cut leaves 15. The offset expected is where the pixels
    // begin, not where the data runs out.
    const Bytes file = raw_skin("TWSKIN", 1, good_settings, {{"x", 2, 2, 16}});
    const size_t pixels_at = file.size() - 16;
    try {
        parse_skin(std::span(file).first(file.size() - 1));
        FAIL() << "no error";
    } catch (const SkinFormatError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("truncated pixels of image \"x\""), std::string::npos) << what;
        EXPECT_NE(what.find("at offset " + std::to_string(pixels_at)), std::string::npos) << what;
    }
}

// Matching a fragment of the message shows that the intended check refused the file and not an
// earlier one. The error must also give an offset.
TEST(SkinFormat, MalformedFilesAreRejected) {
    struct Case {
        const char* name;
        Bytes file;
        const char* message;  // part of the error text
    };
    const std::vector<RawImage> one{{"x"}};
    // The side limit shows in pairs: 16385 is refused for its size, while 16384 x 16384 gets past
    // that check and fails for lack of its 1,073,741,824 pixel bytes. With both sides 0xFFFFFFFF a
    // 32-bit product wraps to 1 pixel, whose four bytes are present, so such a product would
    // accept the record. The smallest real record takes 4 + 1 + 4 + 4 + 4 = 17 bytes; with eight
    // pixel bytes the empty-name record has 20 and the zero-width one 21.
    const Case cases[] = {
        {"empty", {}, "magic"},
        {"bad magic", raw_skin("TWSKIM", 1, good_settings, one), "magic"},
        {"unknown version", raw_skin("TWSKIN", 2, good_settings, one), "version 2 at offset 6"},
        {"version zero", raw_skin("TWSKIN", 0, good_settings, one), "version 0"},
        {"settings longer than the file",
         [] {
             Bytes b = raw_skin("TWSKIN", 1, good_settings, {});
             // Offset 7 follows the magic and the version. With its two low bytes at 0xFF the
             // length is at least 65535, more than the file holds.
             b[7] = 0xFF;  // settings length low byte
             b[8] = 0xFF;
             return b;
         }(),
         "truncated settings block"},
        {"missing key", raw_skin("TWSKIN", 1, replace(good_settings, "hue=0\n", ""), one),
         "missing key \"hue\""},
        {"repeated key", raw_skin("TWSKIN", 1, good_settings + "hue=5\n", one), "repeated"},
        {"bad colour", raw_skin("TWSKIN", 1, replace(good_settings, "#9AB6C2", "#9AB6CZ"), one),
         "bad value"},
        {"colour with sign",
         raw_skin("TWSKIN", 1, replace(good_settings, "#9AB6C2", "#+AB6C2"), one), "bad value"},
        {"bad flag", raw_skin("TWSKIN", 1, replace(good_settings, "=false", "=no"), one),
         "bad value"},
        {"bad hue", raw_skin("TWSKIN", 1, replace(good_settings, "hue=0", "hue=1x"), one),
         "bad value"},
        {"line without =", raw_skin("TWSKIN", 1, good_settings + "junk\n", one), "key=value"},
        {"last line without LF", raw_skin("TWSKIN", 1, good_settings + "x=1", one), "line feed"},
        {"settings not UTF-8",
         raw_skin("TWSKIN", 1, replace(good_settings, "Halvern", "Hal\xC3vern"), one), "UTF-8"},
        {"unknown escape",
         raw_skin("TWSKIN", 1, replace(good_settings, "Halvern", "Hal\\qvern"), one), "bad value"},
        {"image count beyond the file",
         [] {
             Bytes b = raw_skin("TWSKIN", 1, good_settings, {});
             // With no images the count is the last four bytes. Its third byte weighs 65536, so
             // 255 there claims 16,711,680 images.
             b[b.size() - 2] = 0xFF;  // count 0x00FF0000, no record follows
             return b;
         }(),
         "image count"},
        // A record smaller than any real one would trip the image count check first: pad it.
        {"empty name", raw_skin("TWSKIN", 1, good_settings, {{"", 1, 1, 8}}), "name length 0"},
        {"name with a control character", raw_skin("TWSKIN", 1, good_settings, {{"a\x01"}}),
         "name"},
        {"repeated name", raw_skin("TWSKIN", 1, good_settings, {{"x"}, {"y"}, {"x"}}),
         "\"x\" repeated"},
        {"zero width", raw_skin("TWSKIN", 1, good_settings, {{"x", 0, 1, 8}}), "size 0x1"},
        {"too wide", raw_skin("TWSKIN", 1, good_settings, {{"x", 16385, 1, 4}}), "size 16385x1"},
        {"too high", raw_skin("TWSKIN", 1, good_settings, {{"x", 1, 16385, 4}}), "size 1x16385"},
        {"sides whose product overflows 32 bits",
         raw_skin("TWSKIN", 1, good_settings, {{"x", 0xFFFFFFFF, 0xFFFFFFFF, 4}}), "size"},
        {"largest size, pixels missing",
         raw_skin("TWSKIN", 1, good_settings, {{"x", 16384, 16384, 4}}), "truncated pixels"},
        {"pixels short by one byte", raw_skin("TWSKIN", 1, good_settings, {{"x", 2, 1, 7}}),
         "truncated pixels"},
        {"trailing byte",
         [] {
             Bytes b = raw_skin("TWSKIN", 1, good_settings, {{"x"}});
             b.push_back(0);
             return b;
         }(),
         "trailing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parse_skin(c.file);
            // Unlike FAIL, ADD_FAILURE does not return, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const SkinFormatError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
            EXPECT_NE(what.find("at offset "), std::string::npos) << what;
        }
    }
}

TEST(SkinFormat, UnknownSettingsAreSkipped) {
    // The unknown key comes first, so the parser has to go on past it to reach the keys it knows.
    // It is still a key=value line; one without the equals sign is refused.
    const Bytes file = raw_skin("TWSKIN", 1, "later_key=whatever\n" + good_settings, {{"x"}});
    const SkinData skin = parse_skin(file);
    EXPECT_EQ(skin.skin_author, "Halvern");
    EXPECT_EQ(skin.images.size(), 1u);
}

// Bad data from the caller gives std::invalid_argument, where bad bytes in a file give
// SkinFormatError.
TEST(SkinFormat, WriteRefusesDataItCouldNotReadBack) {
    struct Case {
        const char* name;
        // Damages a fresh sample_skin(), so cases do not add up. Its first image, 2 x 1, needs
        // eight bytes; dropping one leaves seven.
        std::function<void(SkinData&)> spoil;
    };
    const Case cases[] = {
        {"pixels shorter than the size", [](SkinData& d) { d.images[0].rgba.pop_back(); }},
        {"repeated name", [](SkinData& d) { d.images[1].name = d.images[0].name; }},
        {"empty name", [](SkinData& d) { d.images[0].name.clear(); }},
        {"zero height",
         [](SkinData& d) {
             // Zero rows agree with the empty pixel data, so the data length gives no reason to
             // refuse it and the size rule has to.
             d.images[0] = {"z", 1, 0, {}};
         }},
        {"too wide",
         [](SkinData& d) {
             // The pixel data has the right length, 65,540 bytes, which leaves the width limit of
             // 16384 as the cause.
             d.images[0] = {"z", 16385, 1, Bytes(16385 * 4)};
         }},
        {"text not UTF-8", [](SkinData& d) { d.author = "\xFF"; }},
        {"control character in a text", [](SkinData& d) { d.description = "a\x02"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinData d = sample_skin();
        c.spoil(d);
        EXPECT_THROW(write_skin(d), std::invalid_argument);
    }
}

// 3 x 2 pixels, each holding its own coordinates: (x, y, 7, 255).
SkinImage coordinate_image() {
    SkinImage image{"grid", 3, 2, {}};
    // Pixels go in row by row, so (x, y) starts at byte (y * 3 + x) * 4; (2, 1) is at 20.
    for (uint8_t y = 0; y < 2; ++y) {
        for (uint8_t x = 0; x < 3; ++x) {
            image.rgba.insert(image.rgba.end(), {x, y, 7, 255});
        }
    }
    return image;
}

TEST(SkinFormat, CropCutsTheRectangle) {
    struct Case {
        uint32_t x, y, w, h;
        std::vector<std::pair<uint8_t, uint8_t>> pixels;  // (x, y) of each pixel, row by row
    };
    // For 2 x 2 at (1, 0) the cut has to skip a pixel in both rows. The last case is an empty
    // rectangle on the far corner, which is allowed and gives a 0 x 0 image that keeps its name.
    const Case cases[] = {
        {0, 0, 3, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {2, 1, 1, 1, {{2, 1}}},
        {0, 1, 3, 1, {{0, 1}, {1, 1}, {2, 1}}},
        {1, 0, 1, 2, {{1, 0}, {1, 1}}},
        {1, 0, 2, 2, {{1, 0}, {2, 0}, {1, 1}, {2, 1}}},
        {3, 2, 0, 0, {}},
    };
    const SkinImage image = coordinate_image();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " +
                     std::to_string(c.x) + "," + std::to_string(c.y));
        const SkinImage part = crop(image, c.x, c.y, c.w, c.h);
        EXPECT_EQ(part.name, "grid");
        EXPECT_EQ(part.width, c.w);
        EXPECT_EQ(part.height, c.h);
        Bytes expected;
        for (auto [x, y] : c.pixels) {
            expected.insert(expected.end(), {x, y, 7, 255});
        }
        EXPECT_EQ(part.rgba, expected);
    }
}

TEST(SkinFormat, CropOutsideTheImageThrows) {
    // Makes x + w wrap: big + 2 is 1 in 32 bits, which lies within the width of 3, so a plain sum
    // would accept it. 1 + big wraps to 0 in the same way.
    constexpr uint32_t big = std::numeric_limits<uint32_t>::max();
    struct Case {
        uint32_t x, y, w, h;
    };
    // An empty rectangle does not excuse a bad origin: x = 4 is refused even with width 0, while x
    // = 3, the edge itself, passes in the test above.
    const Case cases[] = {
        {0, 0, 4, 1}, {0, 0, 1, 3},   {3, 0, 1, 1},   {0, 2, 1, 1},
        {4, 0, 0, 0}, {big, 0, 2, 1}, {1, 0, big, 1}, {0, 1, 1, big},
    };
    const SkinImage image = coordinate_image();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) +
                     "x" + std::to_string(c.h));
        EXPECT_THROW(crop(image, c.x, c.y, c.w, c.h), std::out_of_range);
    }
}

TEST(SkinFormat, RotateHueTurnsColoursOnly) {
    struct Case {
        int degrees;
        std::array<uint8_t, 4> in, out;
    };
    // Degrees wrap, so -120 equals 240 and 480 equals 120; grey has no hue to turn, and alpha
    // stays. In the last case the hue of (154, 182, 194) is 240 - 60 * 28 / 40 = 198. Adding 60
    // gives 258, and with the extremes still 154 and 194 red becomes 154 + 40 * 18 / 60 = 166.
    const Case cases[] = {
        {0, {200, 10, 60, 99}, {200, 10, 60, 99}},
        {360, {200, 10, 60, 99}, {200, 10, 60, 99}},
        {120, {255, 0, 0, 255}, {0, 255, 0, 255}},
        {240, {255, 0, 0, 10}, {0, 0, 255, 10}},
        {-120, {255, 0, 0, 255}, {0, 0, 255, 255}},
        {480, {255, 0, 0, 255}, {0, 255, 0, 255}},
        {180, {255, 128, 0, 255}, {0, 128, 255, 255}},
        {90, {128, 128, 128, 77}, {128, 128, 128, 77}},
        {60, {154, 182, 194, 255}, {166, 154, 194, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.degrees) + " degrees");
        const SkinImage image{"p", 1, 1, {c.in.begin(), c.in.end()}};
        const SkinImage turned = rotate_hue(image, c.degrees);
        ASSERT_EQ(turned.rgba.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            // One step of slack per channel allows for rounding.
            EXPECT_NEAR(turned.rgba[i], c.out[i], 1) << "channel " << i;
        }
    }
}

}  // namespace
}  // namespace tradewick::components
