#include "components/skin.h"

#include "components/focus_cue.h"
#include "core/nine_slice.h"
#include "core/skin_style.h"

#include <gio/gio.h>
#include <giomm/resource.h>
#include <gtkmm/stylecontext.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace tradewick::components {

namespace {

// GTK 3 reads a sheet's url() images through GIO, which has no data: URLs: a sheet made at
// run time, its images inlined, would draw none of them. Each data: URL becomes a file in
// memory (no file on disk), read through /proc like any other file; kept for the process,
// since GTK reads an image when it is first drawn, not when the sheet is parsed.
GFile* data_url_file(GVfs*, const char* uri, gpointer) {
    static std::mutex lock;
    static std::map<std::string, int> files;  // URL -> its file in memory
    const std::lock_guard<std::mutex> hold(lock);
    auto it = files.find(uri);
    if (it == files.end()) {
        const std::string_view url(uri);
        const size_t comma = url.find(',');
        if (comma == std::string_view::npos) {
            return nullptr;
        }
        const std::string head(url.substr(0, comma));
        const std::string body(url.substr(comma + 1));
        gsize size = 0;
        std::unique_ptr<guchar, decltype(&g_free)> bytes(nullptr, g_free);
        if (head.ends_with(";base64")) {
            bytes.reset(g_base64_decode(body.c_str(), &size));
        } else {
            char* text = g_uri_unescape_string(body.c_str(), nullptr);
            size = text ? std::strlen(text) : 0;
            bytes.reset(reinterpret_cast<guchar*>(text));
        }
        const int fd = memfd_create("tradewick-skin-image", MFD_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
        for (gsize done = 0; done < size;) {
            const ssize_t n = write(fd, bytes.get() + done, size - done);
            if (n <= 0) {
                close(fd);
                return nullptr;
            }
            done += static_cast<gsize>(n);
        }
        it = files.emplace(uri, fd).first;
    }
    return g_file_new_for_path(("/proc/self/fd/" + std::to_string(it->second)).c_str());
}

void read_data_urls() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_vfs_register_uri_scheme(g_vfs_get_default(), "data", data_url_file, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
    });
}

}  // namespace

std::unique_ptr<Skin> Skin::from_resource(const std::string& resource_path) {
    auto bytes = Gio::Resource::lookup_data_global(resource_path);
    gsize size = 0;
    const auto* data = static_cast<const uint8_t*>(bytes->get_data(size));
    auto skin = std::make_unique<Skin>(parse_skin(std::span<const uint8_t>(data, size)));
    // The sheet made at build time from this very file: its images are resources too, so the
    // start neither encodes them nor parses them out of the sheet's text.
    const std::string suffix = ".skin";
    if (resource_path.ends_with(suffix)) {
        const std::string sheet_path =
            resource_path.substr(0, resource_path.size() - suffix.size()) + "/sheet.css";
        // A missing sheet is no error: m_made_css stays empty and css() generates the text.
        if (g_autoptr(GBytes) sheet = g_resources_lookup_data(
                sheet_path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)) {
            gsize sheet_size = 0;
            const auto* text = static_cast<const char*>(g_bytes_get_data(sheet, &sheet_size));
            // Copied by length, since the bytes are released at the end of this block.
            skin->m_made_css.assign(text, sheet_size);
        }
    }
    return skin;
}

Skin::Skin(SkinData data) : m_data(std::move(data)) {
    // Checked here so that a skin lacking an image fails when it is made, not later while a window
    // is being drawn.
    if (const std::string_view missing = missing_style_image(m_data); !missing.empty()) {
        throw std::runtime_error("skin \"" + m_data.application + "\" has no image \"" +
                                 std::string(missing) + "\"");
    }
}

Skin::~Skin() {
    for (const auto& screen : m_screens) {
        Gtk::StyleContext::remove_provider_for_screen(screen, m_provider);
    }
}

void Skin::apply(Gtk::Window& window) {
    if (!m_provider) {
        if (m_made_css.empty()) {
            read_data_urls();  // the sheet is made here, its images inlined
        }
        auto provider = Gtk::CssProvider::create();
        provider->load_from_data(css());
        m_provider = provider;
    }
    auto screen = window.get_screen();
    if (std::find(m_screens.begin(), m_screens.end(), screen) == m_screens.end()) {
        Gtk::StyleContext::add_provider_for_screen(screen, m_provider,
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        m_screens.push_back(screen);
    }
    window.get_style_context()->add_class(skinned_window_class);
    // The sheet draws the focus rectangle for the keyboard; it stays up until a click.
    keep_focus_visible_until_click(window);
}

Cairo::RefPtr<Cairo::ImageSurface> Skin::panel_surface(int width, int height, int scale) const {
    if (width <= 0 || height <= 0 || scale <= 0) {
        return {};
    }
    if (!m_panel_art) {
        m_panel_art = rotate_hue(*m_data.find_image(skin_panel_image), m_data.hue);
    }
    const SkinImage drawn = nine_slice(*m_panel_art, skin_panel_slice, static_cast<uint32_t>(width),
                                       static_cast<uint32_t>(height), static_cast<uint32_t>(scale));
    if (drawn.rgba.empty()) {
        return {};
    }
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, static_cast<int>(drawn.width),
                                               static_cast<int>(drawn.height));
    surface->flush();
    // Cairo's ARGB32: premultiplied, one native-endian 32-bit word a pixel.
    unsigned char* data = surface->get_data();
    const int stride = surface->get_stride();
    const std::vector<uint8_t>& px = drawn.rgba;
    for (uint32_t y = 0; y < drawn.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(stride) * y);
        for (uint32_t x = 0; x < drawn.width; ++x) {
            const uint8_t* p = &px[(size_t{y} * drawn.width + x) * 4];
            const unsigned a = p[3];
            auto premultiply = [a](unsigned v) { return (v * a + 127) / 255; };
            row[x] = (a << 24) | (premultiply(p[0]) << 16) | (premultiply(p[1]) << 8) |
                     premultiply(p[2]);
        }
    }
    surface->mark_dirty();
    cairo_surface_set_device_scale(surface->cobj(), scale, scale);
    return surface;
}

std::string Skin::css() const {
    if (!m_made_css.empty()) {
        return m_made_css;
    }
    return skin_style_sheet(m_data);
}

}  // namespace tradewick::components
