// The rules of the page tools around the view: zoom steps, find matches, where the small bars
// over the view go and what the notice says. Toolkit-free.
#pragma once

#include <string>
#include <string_view>

#include "components/web_rules.h"
#include "main_window/layout.h"

namespace tradewick {

/// The zoom every new window starts at; nothing remembers another.
inline constexpr double default_zoom_level = 1.0;

/// The next zoom level up from `level`; the largest stays.
double zoom_in_level(double level);
/// The next zoom level down from `level`; the smallest stays.
double zoom_out_level(double level);

/// Adds a wheel movement `delta` (up is negative, one notch is 1) to the movement not yet used
/// in `pending`, and returns the whole steps it makes: positive to zoom in, negative to zoom out.
/// Fine-grained wheels (touchpads) thus zoom one step per notch's worth, not per event.
int wheel_zoom_steps(double& pending, double delta);

/// Where the find bar stands among the matches: `current` counts from 1, 0 when none.
struct FindMatches {
    unsigned count = 0;
    unsigned current = 0;
    bool operator==(const FindMatches&) const = default;
};

/// A fresh search found `count` matches; the first is selected.
FindMatches matches_found(unsigned count);
/// The match after `m`, from the last back to the first.
FindMatches next_match(FindMatches m);
/// The match before `m`, from the first round to the last.
FindMatches previous_match(FindMatches m);
/// What the bar shows: "3 of 7", "No matches", or nothing while there is no text to find.
std::string match_count_text(FindMatches m, bool has_text);

/// The find bar's place: `height` high along the lower edge of `view`, from its left, as wide
/// as the view up to the bar's own width.
TwipsRect find_bar_rect(TwipsRect view, float height);
/// The notice's place: `height` high at the lower right of `view`, just above a find bar
/// `find_bar_height` high (0 while none is shown).
TwipsRect notice_rect(TwipsRect view, float height, float find_bar_height);

/// The notice for a download of `file_name` that ended so; `reason` tells why it failed.
/// Empty for a cancelled one: the user knows.
std::string download_notice(components::DownloadEnd end, std::string_view file_name,
                            std::string_view reason);

/// The notice when no program takes links with `scheme` ("mailto").
std::string no_handler_notice(std::string_view scheme);

}  // namespace tradewick
