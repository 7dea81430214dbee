/*
 * Converts a skin between one binary file and SkinData, and makes cropped or hue-turned copies of
 * its images. write_skin lays out the magic, a version byte, a length-prefixed block of key=value
 * lines, the image count and then each image's name, sides and RGBA pixels. parse_skin walks the
 * same layout with a Reader that only moves forward, and reports bad input as a SkinFormatError
 * with an offset. One table pairs each settings key with its setter and drives reading, while
 * settings_text spells the keys out itself, so the two lists have to be changed together.
 */
#include "core/skin_format.h"

#include "core/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

namespace tradewick {

namespace {

constexpr std::string_view magic = "TWSKIN";
constexpr uint8_t format_version = 1;
// Counted in bytes, not characters. The writer and the parser share this limit, so a name that can
// be written can be read back.
constexpr size_t max_name_length = 1024;

// --- text helpers -------------------------------------------------------------------------

bool is_control(char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// A name may be any UTF-8 text without control characters.
bool is_valid_name(std::string_view name) {
    return !name.empty() && name.size() <= max_name_length && is_valid_utf8(name) &&
           std::none_of(name.begin(), name.end(), is_control);
}

// Keeps a value on one line, since read_settings splits at raw line feeds. The backslash is
// doubled so that unescape_value can tell a real one from the start of an escape.
std::string escape_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Control characters without an escape are refused here because unescape_value
                // rejects them raw: the file would be written but never read back.
                if (is_control(c)) {
                    throw std::invalid_argument("skin settings: a text holds a control character");
                }
                out += c;
        }
    }
    return out;
}

std::string hex_color(Rgb c) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string out = "#";
    for (uint8_t v : {c.r, c.g, c.b}) {
        // High half first: 0x0A gives "0A", so every channel takes two digits and parse_color can
        // rely on a length of 7.
        out += digits[v >> 4];
        out += digits[v & 0x0F];
    }
    return out;
}

// Undoes escape_value; nullopt for a raw control character or an unknown escape.
std::optional<std::string> unescape_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (is_control(c)) {
            return std::nullopt;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // Steps onto the character after the backslash; a backslash that ends the value has none
        // and makes it invalid. Consuming both at once also means a doubled backslash followed by
        // n yields a backslash and an n, not a line feed.
        if (++i == value.size()) {
            return std::nullopt;
        }
        switch (value[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

std::optional<Rgb> parse_color(std::string_view v) {
    if (v.size() != 7 || v[0] != '#') {
        return std::nullopt;
    }
    std::array<uint8_t, 3> parts{};
    for (size_t k = 0; k < 3; ++k) {
        // Skips the '#' and the pairs already read: in "#0A1B2C" the pair for k = 1 starts at
        // index 3, "1B".
        const char* first = v.data() + 1 + 2 * k;
        // from_chars would accept a sign; the two characters must both be hex digits.
        for (const char* p = first; p != first + 2; ++p) {
            if (!std::isxdigit(static_cast<unsigned char>(*p))) {
                return std::nullopt;
            }
        }
        // The result needs no check: both characters are known to be hex digits, and two of them
        // make at most 255.
        std::from_chars(first, first + 2, parts[k], 16);
    }
    return Rgb{parts[0], parts[1], parts[2]};
}

std::optional<bool> parse_bool(std::string_view v) {
    if (v == "true") {
        return true;
    }
    if (v == "false") {
        return false;
    }
    return std::nullopt;
}

std::optional<int> parse_int(std::string_view v) {
    int out = 0;
    const char* end = v.data() + v.size();
    auto [ptr, ec] = std::from_chars(v.data(), end, out);
    // The whole value must be the number: "12x" stops before the end, " 12" and "+12" do not start
    // with a digit or a minus, and a number too large for int sets ec.
    if (v.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return out;
}

// --- binary helpers -----------------------------------------------------------------------

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    // Lowest byte first, whatever the machine's own byte order: 0x01020304 is stored as 04 03 02
    // 01. Reader::u32 puts it together the same way.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

void put_bytes(std::vector<uint8_t>& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

// Reads forward through the file; every read first checks that the bytes are there.
class Reader {
  public:
    // Holds a view, not a copy, so the file's bytes must outlive the reader and every span or text
    // taken from it.
    explicit Reader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    size_t offset() const { return m_pos; }
    // Cannot wrap below zero, because take() is the one place that moves m_pos and it never goes
    // past the end.
    size_t remaining() const { return m_bytes.size() - m_pos; }

    [[noreturn]] void fail(const std::string& what, size_t at) const {
        throw SkinFormatError("skin file: " + what + " at offset " + std::to_string(at));
    }

    std::span<const uint8_t> take(size_t n, std::string_view what) {
        // Compares with what is left instead of adding n to m_pos, so a huge length from the file
        // cannot overflow the sum and slip through.
        if (n > remaining()) {
            fail("truncated " + std::string(what) + " (needs " + std::to_string(n) + " bytes, " +
                     std::to_string(remaining()) + " left)",
                 m_pos);
        }
        auto out = m_bytes.subspan(m_pos, n);
        m_pos += n;
        return out;
    }

    uint32_t u32(std::string_view what) {
        auto b = take(4, what);
        // Each byte is widened to unsigned 32 bits before its shift; left as int, a top byte of
        // 0x80 or more would be shifted into the sign bit.
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    }

    std::string_view text(size_t n, std::string_view what) {
        auto b = take(n, what);
        return {reinterpret_cast<const char*>(b.data()), b.size()};
    }

  private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
};

// Smallest possible image record: name length, a one-byte name, width, height, one pixel.
constexpr size_t min_image_record = 4 + 1 + 4 + 4 + 4;

// --- settings -------------------------------------------------------------------------------

using Setter = bool (*)(SkinData&, std::string_view);
// A row of the table below. The setter leaves the field as it was when it returns false, and
// read_setting turns that into an error.
struct Setting {
    std::string_view key;
    Setter set;  // false: the value is not one this key takes
};

bool set_text(std::string& field, std::string_view value) {
    auto text = unescape_value(value);
    return text ? (field = std::move(*text), true) : false;
}

bool set_color(Rgb& field, std::string_view value) {
    auto c = parse_color(value);
    return c ? (field = *c, true) : false;
}

bool set_flag(bool& field, std::string_view value) {
    auto b = parse_bool(value);
    return b ? (field = *b, true) : false;
}

// Every key listed here is required by read_settings, so adding a row makes files without that key
// unreadable. The lambdas capture nothing, which lets them become plain function pointers in a
// constexpr table.
constexpr std::array<Setting, 11> settings{{
    {"application", [](SkinData& d, std::string_view v) { return set_text(d.application, v); }},
    {"author", [](SkinData& d, std::string_view v) { return set_text(d.author, v); }},
    {"description", [](SkinData& d, std::string_view v) { return set_text(d.description, v); }},
    {"skin_author", [](SkinData& d, std::string_view v) { return set_text(d.skin_author, v); }},
    {"hue",
     [](SkinData& d, std::string_view v) {
         auto n = parse_int(v);
         return n ? (d.hue = *n, true) : false;
     }},
    {"back_color", [](SkinData& d, std::string_view v) { return set_color(d.back_color, v); }},
    {"fore_color", [](SkinData& d, std::string_view v) { return set_color(d.fore_color, v); }},
    {"panel_color", [](SkinData& d, std::string_view v) { return set_color(d.panel_color, v); }},
    {"panel_text_color",
     [](SkinData& d, std::string_view v) { return set_color(d.panel_text_color, v); }},
    {"apply_colors", [](SkinData& d, std::string_view v) { return set_flag(d.apply_colors, v); }},
    {"skin_client_area",
     [](SkinData& d, std::string_view v) { return set_flag(d.skin_client_area, v); }},
}};

// Derived from the table at compile time, so the list of required keys cannot drift from the keys
// that have setters.
constexpr std::array<std::string_view, settings.size()> keys = [] {
    std::array<std::string_view, settings.size()> out{};
    for (size_t i = 0; i < settings.size(); ++i) {
        out[i] = settings[i].key;
    }
    return out;
}();

}  // namespace

const SkinImage* SkinData::find_image(std::string_view name) const {
    // Returns a pointer into images, or nullptr when no name matches; changing the images can
    // leave it dangling. The first match wins, and parse_skin lets no second one in.
    auto it = std::find_if(images.begin(), images.end(),
                           [&](const SkinImage& image) { return image.name == name; });
    return it == images.end() ? nullptr : &*it;
}

std::string settings_text(const SkinData& data) {
    // Checked before anything is built, because escape_value looks only for control characters and
    // would pass broken UTF-8 through to a file that read_settings refuses.
    for (const std::string* s :
         {&data.application, &data.author, &data.description, &data.skin_author}) {
        if (!is_valid_utf8(*s)) {
            throw std::invalid_argument("skin settings: a text is not valid UTF-8");
        }
    }
    auto line = [](std::string_view key, const std::string& value) {
        return std::string(key) + "=" + value + "\n";
    };
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    // The order here is fixed, so equal settings give equal bytes; read_settings takes the lines
    // in any order.
    return line("application", escape_value(data.application)) +
           line("author", escape_value(data.author)) +
           line("description", escape_value(data.description)) +
           line("skin_author", escape_value(data.skin_author)) +
           line("hue", std::to_string(data.hue)) + line("back_color", hex_color(data.back_color)) +
           line("fore_color", hex_color(data.fore_color)) +
           line("panel_color", hex_color(data.panel_color)) +
           line("panel_text_color", hex_color(data.panel_text_color)) +
           line("apply_colors", flag(data.apply_colors)) +
           line("skin_client_area", flag(data.skin_client_area));
}

std::span<const std::string_view> setting_keys() {
    return keys;
}

bool read_setting(std::string_view key, std::string_view value, SkinData& data) {
    auto it = std::find_if(settings.begin(), settings.end(),
                           [&](const Setting& s) { return s.key == key; });
    // An unknown key is not an error and its value is not looked at; false leaves it to the caller
    // what to do.
    if (it == settings.end()) {
        return false;
    }
    // The UTF-8 test matters for callers that pass a single value directly; read_settings has
    // already checked its whole block.
    if (!is_valid_utf8(value) || !it->set(data, value)) {
        throw SkinFormatError("bad value \"" + std::string(value) + "\" for \"" + std::string(key) +
                              "\"");
    }
    return true;
}

void read_settings(std::string_view text, SkinData& data) {
    if (!is_valid_utf8(text)) {
        throw SkinFormatError("skin settings: not valid UTF-8");
    }
    // The loop below depends on this: each find() then has a line feed to hit. Without one, end
    // would be npos, end + 1 would wrap to 0, and the loop would remove nothing and never finish.
    if (!text.empty() && text.back() != '\n') {
        throw SkinFormatError("skin settings: the last line does not end in a line feed");
    }
    auto line_error = [](size_t line, std::string_view what) {
        return SkinFormatError("skin settings, line " + std::to_string(line) + ": " +
                               std::string(what));
    };

    // Holds views into the caller's text, which stay valid as the loop advances because
    // remove_prefix moves only the local view.
    std::set<std::string_view> seen;
    size_t line_no = 0;
    while (!text.empty()) {
        ++line_no;
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);

        // Only the first '=' separates, so "author=a=b" gives the value "a=b". An empty value is
        // fine for a text, but not for a number, colour or flag.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            throw line_error(line_no, "expected key=value");
        }
        const std::string_view key = line.substr(0, eq);
        try {
            if (!read_setting(key, line.substr(eq + 1), data)) {
                // Skipped before the key is recorded, so an unknown key may even appear twice.
                continue;  // a key of a later format revision
            }
        } catch (const SkinFormatError& e) {
            throw line_error(line_no, e.what());
        }
        // By now the repeated value has replaced the earlier one, so after any throw data may be
        // partly filled; parse_skin drops its own copy then.
        if (!seen.insert(key).second) {
            throw line_error(line_no, "key \"" + std::string(key) + "\" repeated");
        }
    }
    for (std::string_view key : keys) {
        if (!seen.contains(key)) {
            throw SkinFormatError("skin settings: missing key \"" + std::string(key) + "\"");
        }
    }
}

std::vector<uint8_t> write_skin(const SkinData& data) {
    // All images and settings are checked before the first byte is put out, against the same
    // limits parse_skin applies, so a failure yields no partial file.
    std::set<std::string_view> names;
    // Magic, version byte, settings length and image count: 6 + 1 + 4 + 4 = 15 bytes.
    size_t total = magic.size() + 1 + 4 + 4;
    for (const SkinImage& image : data.images) {
        if (!is_valid_name(image.name)) {
            throw std::invalid_argument("skin image: bad name \"" + image.name + "\"");
        }
        if (!names.insert(image.name).second) {
            throw std::invalid_argument("skin image: name \"" + image.name + "\" repeated");
        }
        if (image.width == 0 || image.height == 0 || image.width > max_skin_image_side ||
            image.height > max_skin_image_side) {
            throw std::invalid_argument("skin image \"" + image.name + "\": size out of range");
        }
        if (image.rgba.size() != size_t{image.width} * image.height * 4) {
            throw std::invalid_argument("skin image \"" + image.name +
                                        "\": pixel buffer does not match its size");
        }
        // The 12 covers name length, width and height at 4 bytes each; a 2x2 image named "a" adds
        // 12 + 1 + 16 = 29. The sum is exact, so out is allocated once.
        total += 12 + image.name.size() + image.rgba.size();
    }
    const std::string settings = settings_text(data);
    total += settings.size();

    std::vector<uint8_t> out;
    out.reserve(total);
    put_bytes(out, magic);
    out.push_back(format_version);
    put_u32(out, static_cast<uint32_t>(settings.size()));
    put_bytes(out, settings);
    put_u32(out, static_cast<uint32_t>(data.images.size()));
    for (const SkinImage& image : data.images) {
        put_u32(out, static_cast<uint32_t>(image.name.size()));
        put_bytes(out, image.name);
        put_u32(out, image.width);
        put_u32(out, image.height);
        out.insert(out.end(), image.rgba.begin(), image.rgba.end());
    }
    return out;
}

SkinData parse_skin(std::span<const uint8_t> bytes) {
    Reader in(bytes);

    // Offsets are noted before each read, so that an error points at the start of the bad field
    // and not past it.
    const size_t magic_at = in.offset();
    // The length is tested first so that a very short file is called "not a skin file" and not a
    // truncated one.
    if (in.remaining() < magic.size() || in.text(magic.size(), "magic") != magic) {
        in.fail("not a skin file (no \"TWSKIN\" magic)", magic_at);
    }
    const size_t version_at = in.offset();
    const uint8_t version = in.take(1, "format version")[0];
    if (version != format_version) {
        in.fail("unknown format version " + std::to_string(version), version_at);
    }

    SkinData data;
    const uint32_t settings_size = in.u32("settings length");
    const size_t settings_at = in.offset();
    const std::string_view settings = in.text(settings_size, "settings block");
    try {
        // Errors in here know only line numbers; the catch adds the offset where the block starts,
        // 11 in a file with this header.
        read_settings(settings, data);
    } catch (const SkinFormatError& e) {
        in.fail(e.what() + std::string(" (settings block)"), settings_at);
    }

    const size_t count_at = in.offset();
    const uint32_t count = in.u32("image count");
    // Tested before reserve(), so a damaged count cannot ask for gigabytes. With 40 bytes left and
    // at least 17 per image, 40 / 17 = 2, and a count of 3 is refused.
    if (count > in.remaining() / min_image_record) {
        in.fail("image count " + std::to_string(count) + " larger than the file can hold",
                count_at);
    }
    data.images.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t record_at = in.offset();
        const uint32_t name_size = in.u32("image name length");
        if (name_size == 0 || name_size > max_name_length) {
            in.fail("image name length " + std::to_string(name_size) + " out of range", record_at);
        }
        const size_t name_at = in.offset();
        const std::string_view name = in.text(name_size, "image name");
        if (!is_valid_name(name)) {
            in.fail("image name is not valid text", name_at);
        }
        // Later lookups go by name, so a second image with the same name could never be found.
        if (data.find_image(name)) {
            in.fail("image name \"" + std::string(name) + "\" repeated", name_at);
        }
        const size_t size_at = in.offset();
        const uint32_t width = in.u32("image width");
        const uint32_t height = in.u32("image height");
        if (width == 0 || height == 0 || width > max_skin_image_side ||
            height > max_skin_image_side) {
            in.fail("image \"" + std::string(name) + "\" has size " + std::to_string(width) + "x" +
                        std::to_string(height) + " (each side must be 1.." +
                        std::to_string(max_skin_image_side) + ")",
                    size_at);
        }
        // Both sides are at most 2^14, so the product fits easily in 64 bits.
        const uint64_t pixel_bytes = uint64_t{width} * height * 4;
        // take() would catch this too, but its message could not name the image.
        if (pixel_bytes > in.remaining()) {
            in.fail("truncated pixels of image \"" + std::string(name) + "\" (needs " +
                        std::to_string(pixel_bytes) + " bytes, " + std::to_string(in.remaining()) +
                        " left)",
                    in.offset());
        }
        auto pixels = in.take(static_cast<size_t>(pixel_bytes), "image pixels");
        data.images.push_back(
            SkinImage{std::string(name), width, height, {pixels.begin(), pixels.end()}});
    }
    // The last image must end exactly at the end of the file; leftover bytes mean the counts and
    // the contents disagree.
    if (in.remaining() != 0) {
        in.fail(std::to_string(in.remaining()) + " bytes of trailing data", in.offset());
    }
    return data;
}

SkinImage crop(const SkinImage& image, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    // Written with subtractions because x + w could wrap in 32 bits. Each start is tested before
    // it is subtracted: for width 10, x = 8 leaves 2, so w = 3 throws. A zero w or h passes and
    // gives an image without pixels.
    if (x > image.width || w > image.width - x || y > image.height || h > image.height - y) {
        throw std::out_of_range("crop: " + std::to_string(w) + "x" + std::to_string(h) + " at (" +
                                std::to_string(x) + "," + std::to_string(y) + ") is outside the " +
                                std::to_string(image.width) + "x" + std::to_string(image.height) +
                                " image \"" + image.name + "\"");
    }
    SkinImage out{image.name, w, h, {}};
    out.rgba.reserve(size_t{w} * h * 4);
    for (uint32_t row = 0; row < h; ++row) {
        // Rows lie one after another, 4 bytes a pixel: with width 10, x = 2 and y = 3 the first
        // row starts at (3 * 10 + 2) * 4 = 128. This relies on rgba holding width * height * 4
        // bytes.
        const auto first = image.rgba.begin() + ((size_t{y} + row) * image.width + x) * 4;
        out.rgba.insert(out.rgba.end(), first, first + size_t{w} * 4);
    }
    return out;
}

SkinImage rotate_hue(const SkinImage& image, int degrees) {
    SkinImage out = image;
    // Lies within -359..359 and keeps the sign of degrees. Full turns return an exact copy, with
    // no rounding.
    const int turn = degrees % 360;
    if (turn == 0) {
        return out;
    }
    // Alpha, the fourth byte of each pixel, is stepped over and keeps its value.
    for (size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
        const double r = out.rgba[i] / 255.0;
        const double g = out.rgba[i + 1] / 255.0;
        const double b = out.rgba[i + 2] / 255.0;
        const double hi = std::max({r, g, b});
        const double lo = std::min({r, g, b});
        const double chroma = hi - lo;
        if (chroma <= 0.0) {
            continue;  // a grey has no hue to turn
        }
        double hue;
        // Exact comparison works because hi is a copy of one of the three. In a tie both formulas
        // agree: for yellow, red gives 1 and green gives -1 + 2 = 1.
        if (hi == r) {
            hue = std::fmod((g - b) / chroma, 6.0);
        } else if (hi == g) {
            hue = (b - r) / chroma + 2.0;
        } else {
            hue = (r - g) / chroma + 4.0;
        }
        // The hue so far is at least -60 degrees and turn at least -359, so adding 720 keeps the
        // sum positive (301 at the lowest); 360 would not. The result is in sixths of the circle,
        // from 0 up to 6.
        hue = std::fmod(hue * 60.0 + turn + 720.0, 360.0) / 60.0;
        // Same chroma and lightness, new hue (the HSL hexagon).
        const double x = chroma * (1.0 - std::fabs(std::fmod(hue, 2.0) - 1.0));
        double r1 = 0, g1 = 0, b1 = 0;
        // Pure red turned by 120 degrees has hue 2 and x = 0, so green gets the full chroma and
        // the pixel becomes 0, 255, 0.
        switch (static_cast<int>(hue)) {
            case 0:
                r1 = chroma, g1 = x;
                break;
            case 1:
                r1 = x, g1 = chroma;
                break;
            case 2:
                g1 = chroma, b1 = x;
                break;
            case 3:
                g1 = x, b1 = chroma;
                break;
            case 4:
                r1 = x, b1 = chroma;
                break;
            default:
                r1 = chroma, b1 = x;
                break;
        }
        // Works out to lo, the smallest channel, which is added back to all three so that the
        // lightness stays.
        const double m = (hi + lo) / 2.0 - chroma / 2.0;
        auto to_byte = [](double v) {
            // Rounds to nearest, since cutting off could lower a channel by one when the product
            // lands just under a whole number. The bounds are long to match what lround returns.
            return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
        };
        out.rgba[i] = to_byte(r1 + m);
        out.rgba[i + 1] = to_byte(g1 + m);
        out.rgba[i + 2] = to_byte(b1 + m);
    }
    return out;
}

}  // namespace tradewick
