/*
 * Works out the numbers, rectangles and wording for the tools around a page: zoom steps, find
 * results, bar and notice placement, and the text of notices and questions. The functions are
 * independent and hold no state; what must last between calls, such as the pending wheel turn or
 * the current match, belongs to the caller. Text passed to display_text is decoded to whole
 * characters, filtered, shortened and encoded again, in that order.
 */
#include "core/page_tools.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tradewick {

namespace {

// Must stay in ascending order: both zoom searches stop at the first level that fits.
constexpr std::array<double, 13> zoom_levels = {0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                1.25, 1.5,  1.75, 2.0, 2.5, 3.0};
// Levels read back from the engine may differ in the last digits.
constexpr double zoom_tolerance = 0.001;

constexpr float find_bar_width = 6600;  // 440 px
constexpr float notice_width = 6000;    // 400 px

}  // namespace

// Goes to the next listed level even from one in between: 0.6 gives 0.67. With the tolerance,
// 1.0999 counts as 1.1 and gives 1.25; at or above the top it gives 3.0.
double zoom_in_level(double level) {
    for (double step : zoom_levels) {
        if (step > level + zoom_tolerance) {
            return step;
        }
    }
    return zoom_levels.back();
}

// Walks the list backwards so the first fit is the nearest level below. From 0.5 or lower it gives
// 0.5.
double zoom_out_level(double level) {
    for (auto it = zoom_levels.rbegin(); it != zoom_levels.rend(); ++it) {
        if (*it < level - zoom_tolerance) {
            return *it;
        }
    }
    return zoom_levels.front();
}

// Gathers fractions of a turn in the caller's `pending` until they make whole steps. Two deltas of
// 0.6 return 0, then -1 with about 0.2 left over; the sign flips, so a positive delta zooms out.
int wheel_zoom_steps(double& pending, double delta) {
    // A turn the other way starts afresh rather than first undoing what was left over.
    if ((pending < 0 && delta > 0) || (pending > 0 && delta < 0)) {
        pending = 0;
    }
    pending += delta;
    const double whole = std::trunc(pending);
    pending -= whole;
    return -static_cast<int>(whole);
}

// Matches are numbered from 1, with 0 for none, so a fresh search starts on the first.
FindMatches matches_found(unsigned count) {
    return {count, count > 0 ? 1u : 0u};
}

FindMatches next_match(FindMatches m) {
    if (m.count == 0) {
        return {};
    }
    // Wraps from the last match to the first; `>=` also brings a number beyond the count back to
    // 1.
    return {m.count, m.current >= m.count ? 1 : m.current + 1};
}

FindMatches previous_match(FindMatches m) {
    if (m.count == 0) {
        return {};
    }
    // Wraps to the last match from the first, and also from 0, where a plain subtraction would
    // wrap the unsigned value.
    return {m.count, m.current <= 1 ? m.count : m.current - 1};
}

std::string match_count_text(FindMatches m, bool has_text) {
    if (!has_text) {
        return {};
    }
    if (m.count == 0) {
        return "No matches";
    }
    return std::to_string(m.current) + " of " + std::to_string(m.count);
}

TwipsRect find_bar_rect(TwipsRect view, float height) {
    const float width = std::min(view.width, find_bar_width);
    // Sits on the view's bottom edge, aligned left, and shrinks with a view narrower than the bar.
    return {view.left, view.top + view.height - height, width, height};
}

TwipsRect origin_strip_rect(TwipsRect slot, float height) {
    return {slot.left, slot.top, slot.width, std::min(slot.height, height)};
}

TwipsRect view_below_strip(TwipsRect slot, float strip_height) {
    // The inner max keeps the upper bound from going below the lower one, which std::clamp
    // requires. A strip taller than the slot leaves a view of height 0.
    const float taken = std::clamp(strip_height, 0.0f, std::max(slot.height, 0.0f));
    return {slot.left, slot.top + taken, slot.width, slot.height - taken};
}

TwipsRect notice_rect(TwipsRect view, float height, float find_bar_height) {
    const float width = std::min(view.width, notice_width);
    const float bottom = view.top + view.height - find_bar_height;
    // Aligned right, directly above the find bar: a view 9000 wide at left 0 puts the notice at
    // left 3000.
    return {view.left + view.width - width, bottom - height, width, height};
}

std::string download_notice(DownloadEnd end, std::string_view file_name, std::string_view reason) {
    switch (end) {
        case DownloadEnd::saved:
            return "Saved " + std::string(file_name);
        case DownloadEnd::failed: {
            std::string text = "Could not save " + std::string(file_name);
            if (!reason.empty()) {
                text += ": " + std::string(reason);
            }
            return text;
        }
        case DownloadEnd::cancelled:
            break;
    }
    // A cancelled download yields an empty text.
    return {};
}

std::string no_handler_notice(std::string_view scheme) {
    return "No program on this computer opens " + std::string(scheme) + ": links";
}

std::string download_refused_notice(std::string_view file_name) {
    return "Did not save " + std::string(file_name) + ": another dialog was open";
}

namespace {

constexpr char32_t replacement = 0xFFFD;

// Characters that draw nothing or rearrange the text around them: a page could hide or
// reverse part of an address with them.
bool hidden_or_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x61C ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

// The characters of `text`; a byte that does not start a whole, shortest, valid sequence is
// one replacement character.
std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
            // The smallest value that needs this length; anything lower was written longer than
            // necessary and is refused below.
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
            least = 0x10000;
        }
        // The length is checked before the following bytes are read, so a sequence cut off at the
        // end of the text is never read past it.
        bool whole = length > 0 && i + length <= text.size();
        for (int k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Only one byte is skipped, so a valid character after a broken sequence is not lost: E2
        // 82 41 gives two replacements and then "A". Surrogates are refused because UTF-8 does not
        // allow them.
        if (!whole || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(replacement);
            ++i;
            continue;
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

// Splits the value into groups of six bits, lowest last: E9 becomes C3 A9. Callers pass values
// from decode or the constants here, so four bytes are always enough.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string display_text(std::string_view text, std::size_t max_chars) {
    std::vector<char32_t> chars = decode(text);
    // Each hidden character is replaced rather than removed, so its place stays visible.
    for (char32_t& c : chars) {
        if (hidden_or_control(c)) {
            c = replacement;
        }
    }
    // The limit counts characters, not bytes, so a cut never splits a UTF-8 sequence; 0 means no
    // limit.
    if (max_chars > 0 && chars.size() > max_chars) {
        // Two thirds from the start (the host), the rest from the end (what is asked for).
        const std::size_t kept = max_chars - 1;
        // The ellipsis takes one place. With a limit of 10, kept is 9, tail 3 and head 6, which
        // makes 10 with the ellipsis; a limit of 1 leaves the ellipsis alone.
        const std::size_t tail = kept / 3;
        const std::size_t head = kept - tail;
        std::vector<char32_t> cut(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(head));
        cut.push_back(U'\u2026');
        cut.insert(cut.end(), chars.end() - static_cast<std::ptrdiff_t>(tail), chars.end());
        chars = std::move(cut);
    }
    std::string out;
    // Only an estimate: a replacement takes three bytes and may stand for a single one, so the
    // string can still grow.
    out.reserve(text.size());
    for (char32_t c : chars) {
        append_utf8(out, c);
    }
    return out;
}

std::string external_link_question(std::string_view program) {
    return "Open this link with " + std::string(program) + "?";
}

bool page_print_allowed(bool dialog_open,
                        std::optional<std::chrono::steady_clock::time_point> last_closed,
                        std::chrono::steady_clock::time_point now) {
    if (dialog_open) {
        return false;
    }
    // With no earlier dialog there is nothing to wait for; otherwise the quiet time runs from when
    // the last one closed, and its exact end already counts as over.
    return !last_closed || now - *last_closed >= page_print_quiet;
}

}  // namespace tradewick
