/*
 * Turns an entry into a single line with visible symbols for control characters, and works out
 * which entry a key or a typed letter picks. The functions keep no state: the caller passes the
 * current pick and gets back an index, or nothing when the pick stays. Both picking functions
 * treat an index past the last entry as no pick.
 */
#include "core/picker_rules.h"

#include <glib.h>

#include <algorithm>

namespace tradewick {

namespace {

// The UTF-8 bytes of `c`, a character below U+10000.
void append_utf8(std::string& out, char32_t c) {
    char bytes[6];
    // GLib writes up to six bytes and no terminating NUL, so the returned length decides what is
    // appended.
    const gint n = g_unichar_to_utf8(static_cast<gunichar>(c), bytes);
    out.append(bytes, static_cast<std::size_t>(n));
}

// The first character of `text`, or none when it is empty or does not begin with UTF-8.
std::optional<gunichar> first_char(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const gunichar c = g_utf8_get_char_validated(
        text.data(), static_cast<gssize>(std::min<std::size_t>(text.size(), 6)));
    // GLib's two error values, for an invalid and for an incomplete sequence; such an entry
    // matches no letter.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
        return std::nullopt;
    }
    return c;
}

}  // namespace

std::string picker_text(std::string_view entry) {
    std::string out;
    out.reserve(std::min(entry.size(), picker_max_chars * 4) + 3);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const auto byte = static_cast<unsigned char>(entry[i]);
        const bool starts_char = (byte & 0xC0) != 0x80;
        // Only a byte that starts a character is counted, so the cut falls between characters.
        // Exactly 1000 characters pass whole; the start of the next one brings the ellipsis.
        if (starts_char && chars++ == picker_max_chars) {
            out += "\u2026";
            break;
        }
        if (byte < 0x20) {
            append_utf8(out, 0x2400 + byte);
        } else if (byte == 0x7F) {
            out += "\u2421";
        } else if (entry.compare(i, 2, "\xC2\x85") == 0) {  // U+0085 NEXT LINE
            out += "\u2424";
            ++i;
        } else if (entry.compare(i, 3, "\xE2\x80\xA8") == 0 ||
                   entry.compare(i, 3, "\xE2\x80\xA9") == 0) {  // line and paragraph separator
            out += "\u2424";
            // With the loop's own step this passes all three bytes; otherwise the last two would
            // be copied as stray bytes.
            i += 2;
        } else {
            out += entry[i];
        }
    }
    return out;
}

std::optional<std::size_t> key_pick(PickerKey key, std::optional<std::size_t> picked,
                                    std::size_t count, std::size_t page) {
    if (count == 0) {
        return std::nullopt;
    }
    const std::size_t last = count - 1;
    std::size_t target = 0;
    if (!picked || *picked > last) {
        target = key == PickerKey::end ? last : 0;
    } else {
        const std::size_t at = *picked;
        // A page of 0 counts as 1, so the page keys still move.
        const std::size_t step = std::max<std::size_t>(page, 1);
        switch (key) {
            case PickerKey::up:
                target = at == 0 ? 0 : at - 1;
                break;
            case PickerKey::down:
                target = std::min(at + 1, last);
                break;
            case PickerKey::page_up:
                target = at > step ? at - step : 0;
                break;
            case PickerKey::page_down:
                // Comparing the distance left avoids overflow in at + step. With 20 entries and a
                // page of 8, entry 15 has 4 left and goes to 19.
                target = last - at > step ? at + step : last;
                break;
            case PickerKey::home:
                target = 0;
                break;
            case PickerKey::end:
                target = last;
                break;
        }
        if (target == at) {
            return std::nullopt;
        }
    }
    return target;
}

std::optional<std::size_t> letter_pick(const std::vector<std::string>& entries,
                                       std::optional<std::size_t> picked, char32_t typed) {
    const std::size_t count = entries.size();
    if (count == 0) {
        return std::nullopt;
    }
    const gunichar wanted = g_unichar_tolower(static_cast<gunichar>(typed));
    const bool from_picked = picked && *picked < count;
    // With an entry picked the search starts after it and may come round to it; it stops
    // short of it, since picking it again would change nothing.
    const std::size_t start = from_picked ? *picked + 1 : 0;
    // Leaves out the picked entry: with 5 entries and 3 picked, the search tries 4, 0, 1, 2. A
    // single picked entry gives no steps at all.
    const std::size_t steps = from_picked ? count - 1 : count;
    for (std::size_t n = 0; n < steps; ++n) {
        const std::size_t i = (start + n) % count;
        const auto c = first_char(entries[i]);
        if (c && g_unichar_tolower(*c) == wanted) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace tradewick
