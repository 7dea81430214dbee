/*
 * Computes zoom steps, match positions, bar rectangles and notice texts from the values passed in,
 * keeping no state of its own. Callers hold what lasts: the wheel remainder is updated in place
 * through a reference, while the match functions take the old position and return the new one.
 * Rectangles are in twips.
 */
#include "main_window/page_tools.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tradewick {

namespace {

constexpr std::array<double, 13> zoom_levels = {0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                1.25, 1.5,  1.75, 2.0, 2.5, 3.0};
// Levels read back from the engine may differ in the last digits.
constexpr double zoom_tolerance = 0.001;

constexpr float find_bar_width = 6600;  // 440 px
constexpr float notice_width = 6000;    // 400 px

}  // namespace

double zoom_in_level(double level) {
    // Relies on the levels ascending. A level read back as 1.0999 goes to 1.25; without the
    // tolerance it would give 1.1 and the zoom would seem stuck.
    for (double step : zoom_levels) {
        if (step > level + zoom_tolerance) {
            return step;
        }
    }
    return zoom_levels.back();
}

double zoom_out_level(double level) {
    // Searched from the largest down, so a level between two steps, such as 1.2, drops to 1.1.
    for (auto it = zoom_levels.rbegin(); it != zoom_levels.rend(); ++it) {
        if (*it < level - zoom_tolerance) {
            return *it;
        }
    }
    return zoom_levels.front();
}

int wheel_zoom_steps(double& pending, double delta) {
    // A turn the other way starts afresh rather than first undoing what was left over.
    if ((pending < 0 && delta > 0) || (pending > 0 && delta < 0)) {
        pending = 0;
    }
    pending += delta;
    // Truncation keeps the remainder's sign: three deltas of 0.4 return 0, 0 and then -1, leaving
    // about 0.2 pending.
    const double whole = std::trunc(pending);
    pending -= whole;
    return -static_cast<int>(whole);
}

FindMatches matches_found(unsigned count) {
    return {count, count > 0 ? 1u : 0u};
}

FindMatches next_match(FindMatches m) {
    if (m.count == 0) {
        return {};
    }
    return {m.count, m.current >= m.count ? 1 : m.current + 1};
}

FindMatches previous_match(FindMatches m) {
    if (m.count == 0) {
        return {};
    }
    // With 7 matches, 1 wraps to 7; testing for 0 too keeps the unsigned subtraction from
    // underflowing.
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
    return {view.left, view.top + view.height - height, width, height};
}

TwipsRect notice_rect(TwipsRect view, float height, float find_bar_height) {
    const float width = std::min(view.width, notice_width);
    const float bottom = view.top + view.height - find_bar_height;
    // Aligned to the right edge: a view 9000 wide at left 0 puts the notice at 3000.
    return {view.left + view.width - width, bottom - height, width, height};
}

std::string download_notice(components::DownloadEnd end, std::string_view file_name,
                            std::string_view reason) {
    switch (end) {
        case components::DownloadEnd::saved:
            return "Saved " + std::string(file_name);
        case components::DownloadEnd::failed: {
            std::string text = "Could not save " + std::string(file_name);
            if (!reason.empty()) {
                text += ": " + std::string(reason);
            }
            return text;
        }
        case components::DownloadEnd::cancelled:
            break;
    }
    return {};
}

std::string no_handler_notice(std::string_view scheme) {
    return "No program on this computer opens " + std::string(scheme) + ": links";
}

}  // namespace tradewick
