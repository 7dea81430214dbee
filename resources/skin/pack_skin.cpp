// tradewick-pack-skin MANIFEST OUTPUT [SHEET_DIR RESOURCE_PREFIX]
//
// Build-time tool: reads a skin manifest (standard.skin.ini), loads each PNG it names, checks the
// PNG's size against the manifest and writes the skin file (FORMAT.md). Any fault ends the tool
// with status 1 and a message naming the file and line, which fails the build.
//
// With SHEET_DIR it also makes the skin's style sheet once, here, instead of at every start:
// SHEET_DIR/sheet.css reaches its images as resource:///RESOURCE_PREFIX/images/ID.png, and
// SHEET_DIR/sheet.gresource.xml lists the sheet and the images under RESOURCE_PREFIX.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/png_writer.h"
#include "core/skin_format.h"
#include "core/skin_style.h"

namespace fs = std::filesystem;
using tradewick::SkinData;
using tradewick::SkinImage;

namespace {

// Turns a text manifest and the PNGs it names into one packed skin file and, on request, into a
// style sheet with its images. read_manifest gathers and checks everything in a SkinData before
// anything is written; main then has it packed and stores the bytes. write_sheet parses those same
// bytes again instead of taking the SkinData, so the sheet matches what the skin file really
// holds. Faults travel as exceptions: helpers throw PackError, read_manifest puts the file and
// line in front, and main prints the message and returns 1.
struct PackError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;

// The result is a view into the argument, so the text behind it must outlive it. Blank input gives
// an empty view; only spaces and tabs are trimmed.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Loads a PNG as 8-bit RGBA with straight alpha, rows packed.
SkinImage load_png(const fs::path& path, const std::string& name) {
    GError* error = nullptr;
    PixbufPtr loaded(gdk_pixbuf_new_from_file(path.c_str(), &error));
    if (!loaded) {
        // The message is copied before g_clear_error frees it.
        std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw PackError("cannot load " + path.string() + ": " + reason);
    }
    // gdk-pixbuf holds 8 bits per sample, straight alpha; add alpha where the PNG has none.
    PixbufPtr rgba(gdk_pixbuf_get_has_alpha(loaded.get())
                       ? static_cast<GdkPixbuf*>(g_object_ref(loaded.get()))
                       : gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
    // Both branches above give rgba a reference of its own, so the two smart pointers release
    // independently. The copy below assumes four bytes per pixel, so any other layout must stop
    // here.
    if (!rgba || gdk_pixbuf_get_n_channels(rgba.get()) != 4 ||
        gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8) {
        throw PackError("cannot convert " + path.string() + " to 8-bit RGBA");
    }
    SkinImage image;
    image.name = name;
    image.width = static_cast<uint32_t>(gdk_pixbuf_get_width(rgba.get()));
    image.height = static_cast<uint32_t>(gdk_pixbuf_get_height(rgba.get()));
    // Rows in a pixbuf may be padded, so the distance between rows can exceed the bytes used in
    // one.
    const auto stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(rgba.get()));
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
    // Widened to size_t before multiplying, so the product is not computed in 32 bits. A 72x28
    // image has 288 bytes per row and 8064 in all.
    const size_t row_bytes = size_t{image.width} * 4;
    image.rgba.reserve(row_bytes * image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        const guint8* row = pixels + y * stride;
        image.rgba.insert(image.rgba.end(), row, row + row_bytes);
    }
    return image;
}

// "72x28" -> {72, 28}
std::pair<uint32_t, uint32_t> parse_size(std::string_view text) {
    const auto x = text.find('x');
    auto number = [](std::string_view s) -> uint32_t {
        // Digits only, since std::stoul would also take signs and leading blanks. At most five of
        // them, so the value stays within 99999 and cannot overflow. In "72x28x1" the second part
        // is "28x1", which is refused here.
        if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != s.npos) {
            throw PackError("bad size");
        }
        return static_cast<uint32_t>(std::stoul(std::string(s)));
    };
    if (x == std::string_view::npos) {
        throw PackError("bad size");
    }
    return {number(text.substr(0, x)), number(text.substr(x + 1))};
}

SkinData read_manifest(const fs::path& manifest) {
    std::ifstream in(manifest, std::ios::binary);
    if (!in) {
        throw PackError("cannot open manifest " + manifest.string());
    }
    // Image names in the manifest are relative to its own folder, not to the directory the tool is
    // run from.
    const fs::path dir = manifest.parent_path();
    SkinData data;
    std::set<std::string> settings_seen;
    std::set<std::string> image_names;
    std::string section;
    std::string raw;
    int line_no = 0;
    // Returns the error instead of throwing it, so each "throw fail(...)" is visible as an exit.
    // line_no is captured by reference and gives the line being read at that moment.
    auto fail = [&](const std::string& what) -> PackError {
        return PackError(manifest.string() + ":" + std::to_string(line_no) + ": " + what);
    };

    while (std::getline(in, raw)) {
        ++line_no;
        // getline removes just the LF, and the file is opened in binary mode, so a CR LF ending
        // leaves its CR here.
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();
        }
        // line, and value below, point into raw and are valid only until the next getline.
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // This also catches a lone "[", whose last character is the bracket itself, so the
            // substr below has at least two characters to work on.
            if (line.back() != ']') {
                throw fail("bad section header");
            }
            section = std::string(line.substr(1, line.size() - 2));
            if (section != "skin" && section != "images") {
                throw fail("unknown section [" + section + "]");
            }
            continue;
        }
        // Splits at the first "=", so a value may contain further ones.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            throw fail("expected key = value");
        }
        const std::string key(trim(line.substr(0, eq)));
        const std::string_view value = trim(line.substr(eq + 1));
        if (key.empty()) {
            throw fail("empty key");
        }

        if (section == "skin") {
            // Only SkinFormatError is caught, to add the line number; the PackError thrown inside
            // the block passes through, already carrying one.
            try {
                if (!tradewick::read_setting(key, value, data)) {
                    throw fail("unknown setting \"" + key + "\"");
                }
            } catch (const tradewick::SkinFormatError& e) {
                throw fail(e.what());
            }
            if (!settings_seen.insert(key).second) {
                throw fail("setting \"" + key + "\" given twice");
            }
        } else if (section == "images") {
            std::istringstream fields{std::string(value)};
            std::string file, size, extra;
            // Exactly two words are accepted: reading a third must fail. A file name therefore
            // cannot contain blanks.
            if (!(fields >> file >> size) || (fields >> extra)) {
                throw fail("expected: " + key + " = FILE.png WIDTHxHEIGHT");
            }
            std::pair<uint32_t, uint32_t> expected;
            try {
                // parse_size knows nothing of the manifest, so its error is replaced by one with
                // the line and the text at fault.
                expected = parse_size(size);
            } catch (const PackError&) {
                throw fail("bad size \"" + size + "\", expected WIDTHxHEIGHT");
            }
            // Checked before loading, so a repeated name is reported as such even if its PNG is
            // missing too.
            if (!image_names.insert(key).second) {
                throw fail("image \"" + key + "\" listed twice");
            }
            SkinImage image;
            try {
                image = load_png(dir / file, key);
            } catch (const PackError& e) {
                throw fail(e.what());
            }
            if (image.width != expected.first || image.height != expected.second) {
                throw fail(file + " is " + std::to_string(image.width) + "x" +
                           std::to_string(image.height) + " pixels, but \"" + key + "\" must be " +
                           size);
            }
            data.images.push_back(std::move(image));
        } else {
            // Unknown section names were refused at their header, so the section can only be empty
            // here: the line comes before the first header.
            throw fail("setting outside a section");
        }
    }

    // A missing setting has no line of its own, so this waits until the whole file is read and the
    // message names only the manifest.
    for (std::string_view key : tradewick::setting_keys()) {
        if (!settings_seen.contains(std::string(key))) {
            throw PackError(manifest.string() + ": [skin] lacks the setting \"" + std::string(key) +
                            "\"");
        }
    }
    if (data.images.empty()) {
        throw PackError(manifest.string() + ": no [images] listed");
    }
    return data;
}

void write_file(const fs::path& output, const std::vector<uint8_t>& bytes) {
    // Write beside the target and rename, so a failed run never leaves a half-written skin.
    const fs::path temp = output.string() + ".tmp";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Flushing pushes buffered bytes out, so a full disk shows up here. The stream also tests
        // false if opening or writing failed earlier.
        if (!out.flush()) {
            throw PackError("cannot write " + temp.string());
        }
    }
    std::error_code ec;
    fs::rename(temp, output, ec);
    // The error code is kept for the message, and the temporary file is removed so that a failed
    // run does not leave it behind.
    if (ec) {
        fs::remove(temp);
        throw PackError("cannot write " + output.string() + ": " + ec.message());
    }
}

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The style sheet of the skin file `packed`, read back as the program reads it, with its images
// as PNG files beside it.
void write_sheet(const std::vector<uint8_t>& packed, const fs::path& dir,
                 const std::string& prefix) {
    const SkinData data = tradewick::parse_skin(packed);
    // Creates dir itself as well when it is missing; an existing folder is not an error.
    fs::create_directories(dir / "images");
    std::string files;
    // The callback does more than return a URL: it writes the PNG and appends to files. The sheet
    // must therefore be generated before the resource list below is put together.
    const std::string css =
        tradewick::skin_style_sheet(data, [&](std::string_view id, const SkinImage& image) {
            std::string name(id);
            // "@" is replaced in the file name, so an id such as "logo@2x" becomes
            // "images/logo-2x.png". The same name goes to the disk, the resource list and the URL,
            // which must agree.
            std::replace(name.begin(), name.end(), '@', '-');
            name = "images/" + name + ".png";
            write_file(dir / name, tradewick::encode_png(image));
            // Stored as written: the PNGs are uncompressed so that reading them costs no more
            // than a copy.
            files += "    <file>" + name + "</file>\n";
            return "url(\"resource://" + prefix + "/" + name + "\")";
        });
    write_file(dir / "sheet.css", bytes_of(css));
    write_file(dir / "sheet.gresource.xml",
               bytes_of("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n"
                        "  <gresource prefix=\"" +
                        prefix + "\">\n    <file compressed=\"true\">sheet.css</file>\n" + files +
                        "  </gresource>\n</gresources>\n"));
}

}  // namespace

int main(int argc, char** argv) {
    // The sheet folder and the prefix are given together or not at all. Wrong usage returns 2,
    // apart from the 1 for a fault in the input.
    if (argc != 3 && argc != 5) {
        std::cerr << "usage: tradewick-pack-skin MANIFEST OUTPUT [SHEET_DIR RESOURCE_PREFIX]\n";
        return 2;
    }
    try {
        const SkinData data = read_manifest(argv[1]);
        const std::vector<uint8_t> packed = tradewick::write_skin(data);
        write_file(argv[2], packed);
        if (argc == 5) {
            // Passes the packed bytes and not data, so the sheet is built from what a reader of
            // the skin file would get.
            write_sheet(packed, argv[3], argv[4]);
        }
    } catch (const std::exception& e) {
        // Catching std::exception covers filesystem errors from the standard library as well as
        // PackError.
        std::cerr << "tradewick-pack-skin: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
