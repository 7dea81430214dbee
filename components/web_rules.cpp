/*
 * Decides from its arguments alone how addresses, responses, menu entries and suggested file names
 * are treated, keeping no state between calls.
 */
#include "components/web_rules.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tradewick::components {

namespace {

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The cast matters: std::tolower is undefined for negative values other than EOF, which a plain
// char may hold.
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

std::string uri_scheme(std::string_view uri) {
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ':'
    if (uri.empty() || !is_alpha(uri.front())) {
        return {};
    }
    std::string scheme;
    // The first colon ends the scheme, but a character outside the grammar ends the search:
    // "shop/a:b" stops at the slash and yields none.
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

bool response_is_download(std::string_view mime_type, bool view_can_show) {
    std::string type(mime_type);
    std::transform(type.begin(), type.end(), type.begin(), lower);
    // The type must match in full, ignoring case; a PDF counts even when view_can_show is true.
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

std::string safe_file_name(std::string_view suggested) {
    // Both separators count, so "a\b/c.txt" gives "c.txt"; a name ending in one becomes
    // "download".
    const auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        suggested.remove_prefix(slash + 1);
    }
    std::string name;
    for (char c : suggested) {
        const auto u = static_cast<unsigned char>(c);
        // Compared unsigned so that UTF-8 bytes from 0x80 up are kept rather than taken for
        // negative control values.
        if (u < 0x20 || u == 0x7F) {
            continue;
        }
        name += c;
    }
    // A leading dot would hide the file; spaces around a name are never meant.
    const auto first = name.find_first_not_of(". ");
    if (first == std::string::npos) {
        return "download";
    }
    name.erase(0, first);
    // A character other than a space is certain to remain here. " ..a b.txt " becomes "a b.txt";
    // inner spaces stay.
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

}  // namespace tradewick::components
