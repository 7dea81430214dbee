#include "core/addresses.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace tradewick {

namespace {

struct GFreeDeleter {
    void operator()(gchar* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// Lower-casing may change the byte length, so the result is built anew instead of in place. A text
// that ends in a NUL leaves an empty last stretch, which adds nothing.
std::string lower_case(std::string_view text) {
    // GLib's string functions end at a NUL, which an entry may hold: each stretch between NULs
    // is lower-cased on its own and the NULs are kept.
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = text.find('\0', start);
        const std::string_view stretch =
            text.substr(start, nul == std::string_view::npos ? nul : nul - start);
        // The entry comes from our own decoder and is valid UTF-8; make sure all the same,
        // since g_utf8_strdown assumes it.
        if (!stretch.empty()) {
            GCharPtr valid{g_utf8_make_valid(stretch.data(), static_cast<gssize>(stretch.size()))};
            GCharPtr lower{g_utf8_strdown(valid.get(), -1)};
            out += lower.get();
        }
        if (nul == std::string_view::npos) {
            return out;
        }
        out += '\0';
        start = nul + 1;
    }
}

std::string escape_segment_delimiters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '/':
                out += "%2F";
                break;
            case '\\':
                out += "%5C";
                break;
            case '?':
                out += "%3F";
                break;
            case '#':
                out += "%23";
                break;
            case '%':
                out += "%25";
                break;
            default:
                // The engine drops tabs and line feeds from an address and a NUL would end it
                // where it is read as C text: every control character goes encoded.
                if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') {
                    static constexpr char hex[] = "0123456789ABCDEF";
                    out += '%';
                    out += hex[static_cast<unsigned char>(c) >> 4];
                    out += hex[static_cast<unsigned char>(c) & 0xF];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace

std::string start_page_address(std::string_view portal_base) {
    return std::string(portal_base) + "/adv/index.htm";
}

std::string info_page_address(std::string_view portal_base) {
    return std::string(portal_base) + "/adv/info.htm";
}

// Lower-casing comes before escaping, or "%2F" would turn into "%2f". "Bed/Bath" ends up as
// "/adv/advbed%2Fbath.htm".
std::string category_page_address(std::string_view portal_base, std::string_view entry_text) {
    return std::string(portal_base) + "/adv/adv" +
           escape_segment_delimiters(lower_case(entry_text)) + ".htm";
}

std::string program_directory(const std::string& self_link) {
    const std::unique_ptr<char, decltype(&std::free)> path{::realpath(self_link.c_str(), nullptr),
                                                           &std::free};
    if (!path) {
        const std::string reason = std::strerror(errno);
        throw std::runtime_error("Could not find the directory of the program: \"" + self_link +
                                 "\" cannot be read: " + reason);
    }
    std::string dir(path.get());
    const auto slash = dir.rfind('/');
    // A resolved path is absolute, so a slash is always found. "/opt/shop/app" gives "/opt/shop",
    // while "/app" gives "/" instead of an empty string.
    return slash == 0 ? "/" : dir.substr(0, slash);
}

std::string program_file(std::string_view program_dir, std::string_view file_name) {
    return std::string(program_dir) + "/" + std::string(file_name);
}

std::string help_page_uri(std::string_view program_dir) {
    const std::string path = program_file(program_dir, "help.htm");
    GError* error = nullptr;
    // GLib accepts only absolute paths here, so a relative program_dir ends in the exception
    // below.
    GCharPtr uri{g_filename_to_uri(path.c_str(), nullptr, &error)};
    if (!uri) {
        // The message is copied first because clearing the error frees it.
        std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("Could not form the address of the help page \"" + path +
                                 "\": " + reason);
    }
    return uri.get();
}

}  // namespace tradewick
