#include "core/web_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include <glib.h>

namespace tradewick {

namespace {

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Controls, and the format characters that turn text around or hide in it: with them
// "invoice<U+202E>fdp.exe" reads as "invoiceexe.pdf".
bool is_invisible_in_name(gunichar c) {
    switch (g_unichar_type(c)) {
        case G_UNICODE_CONTROL:
        case G_UNICODE_FORMAT:
        case G_UNICODE_LINE_SEPARATOR:
        case G_UNICODE_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return false;
    }
}

// The length of the longest prefix of `text` of at most `limit` bytes that ends on a
// character boundary.
std::size_t utf8_prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    return n;
}

// Cuts a name to what file systems take, keeping a short extension whole so the file still
// opens with the right program.
std::string cut_file_name(std::string name, std::size_t max_bytes) {
    if (name.size() <= max_bytes) {
        return name;
    }
    const auto dot = name.rfind('.');
    std::string extension;
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= max_extension_bytes &&
        name.size() - dot < max_bytes) {
        extension = name.substr(dot);
        name.erase(dot);
    }
    name.erase(utf8_prefix(name, max_bytes - extension.size()));
    return name + extension;
}

// The local path a file: address names, percent-escapes decoded; nothing when it is no local
// file address or it names a file through "." or "..".
std::optional<std::string> local_file_path(std::string_view address) {
    // A NUL would end the path early here but not for the engine.
    if (uri_scheme(address) != "file" || address.find("%00") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string text(address);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) {
        return std::nullopt;
    }
    const char* host = g_uri_get_host(uri);
    std::optional<std::string> path;
    if (!host || *host == '\0' || g_ascii_strcasecmp(host, "localhost") == 0) {
        path = g_uri_get_path(uri);
    }
    g_uri_unref(uri);
    if (!path || !path->starts_with('/')) {
        return std::nullopt;
    }
    for (std::string_view dots : {"/./", "/../"}) {
        if (path->find(dots) != std::string::npos) {
            return std::nullopt;
        }
    }
    if (path->ends_with("/.") || path->ends_with("/..")) {
        return std::nullopt;
    }
    return path;
}

std::string_view directory_of(std::string_view path) {
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

std::string uri_scheme(std::string_view uri) {
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ':'
    if (uri.empty() || !is_alpha(uri.front())) {
        return {};
    }
    std::string scheme;
    for (char c : uri) {
        if (c == ':') {
            return scheme;
        }
        if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return {};
        }
        scheme += lower(c);
    }
    return {};
}

bool view_shows_address(std::string_view uri) {
    static constexpr std::array<std::string_view, 7> shown = {"http", "https", "file",      "about",
                                                              "data", "blob",  "javascript"};
    const std::string scheme = uri_scheme(uri);
    return scheme.empty() || std::find(shown.begin(), shown.end(), scheme) != shown.end();
}

bool may_show_file_address(std::string_view target, std::string_view asked_for,
                           std::string_view from_page) {
    if (uri_scheme(target) != "file") {
        return true;
    }
    const auto path = local_file_path(target);
    if (!path) {
        return false;
    }
    if (const auto asked = local_file_path(asked_for); asked && *asked == *path) {
        return true;
    }
    const auto from = local_file_path(from_page);
    // Only a file beside the page: a directory listing is none.
    return from && directory_of(*from) == directory_of(*path) && !path->ends_with('/');
}

bool response_is_download(std::string_view mime_type, bool view_can_show) {
    std::string type(mime_type);
    std::transform(type.begin(), type.end(), type.begin(), lower);
    return !view_can_show || type == "application/pdf" || type == "application/x-pdf";
}

bool keeps_menu_entry(MenuEntryKind kind, bool can_open_windows, bool downloads_handled) {
    switch (kind) {
        case MenuEntryKind::inspect:
            return false;
        case MenuEntryKind::opens_window:
            return can_open_windows;
        case MenuEntryKind::downloads:
            return downloads_handled;
        case MenuEntryKind::other:
            break;
    }
    return true;
}

std::string safe_file_name(std::string_view suggested, std::size_t max_bytes) {
    const auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        suggested.remove_prefix(slash + 1);
    }
    std::string name;
    const char* p = suggested.data();
    const char* const end = p + suggested.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            ++p;  // a stray byte is no part of any name
            continue;
        }
        const char* const next = g_utf8_next_char(p);
        if (!is_invisible_in_name(c)) {
            name.append(p, next);
        }
        p = next;
    }
    // A leading dot would hide the file; spaces around a name are never meant.
    const auto first = name.find_first_not_of(". ");
    if (first == std::string::npos) {
        return "download";
    }
    name.erase(0, first);
    name.erase(name.find_last_not_of(' ') + 1);
    return cut_file_name(std::move(name), max_bytes);
}

}  // namespace tradewick
