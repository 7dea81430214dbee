// The rules of the page tools around the view: zoom steps, find matches, where the small bars
// over the view go and what the notice says. Toolkit-free.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/twips.h"
#include "core/web_rules.h"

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
/// The origin strip's place: `height` high along the upper edge of `slot`, the view's place
/// without it, as wide as the slot.
TwipsRect origin_strip_rect(TwipsRect slot, float height);
/// The view's place in `slot` below a strip `strip_height` high (0 while none shows), so the
/// page starts below the strip and none of it lies under it.
TwipsRect view_below_strip(TwipsRect slot, float strip_height);
/// The notice's place: `height` high at the lower right of `view`, just above a find bar
/// `find_bar_height` high (0 while none is shown).
TwipsRect notice_rect(TwipsRect view, float height, float find_bar_height);

/// The notice for a download of `file_name` that ended so; `reason` tells why it failed.
/// Empty for a cancelled one: the user knows.
std::string download_notice(DownloadEnd end, std::string_view file_name, std::string_view reason);

/// The notice when no program takes links with `scheme` ("mailto").
std::string no_handler_notice(std::string_view scheme);

/// The notice for a download refused because a save or print dialog of the window was open.
std::string download_refused_notice(std::string_view file_name);

/// The notice as a page goes full screen: how to leave it.
inline constexpr const char* full_screen_notice = "Press Esc to leave full screen";

/// `text` made safe to show as plain text in one line: bytes that are not UTF-8, control
/// characters and invisible format characters (direction overrides, zero-width ones) become
/// U+FFFD, and a text over `max_chars` characters keeps its start and its end with "…"
/// between, so a long address still shows where it leads and what it ends with.
std::string display_text(std::string_view text, std::size_t max_chars);

/// The longest address the question before opening another program shows whole.
inline constexpr std::size_t shown_address_chars = 160;

/// The question asked before a link goes to `program` (its name as the desktop gives it).
std::string external_link_question(std::string_view program);

/// How long after a page's print dialog closed its requests to print are still dropped:
/// a page printing in a loop asks again at once, a shopper clicking Print again does not.
inline constexpr std::chrono::milliseconds page_print_quiet{1500};

/// Whether a page's own request to print may open the print dialog at `now`: not while a save
/// or print dialog of the window is open, nor within page_print_quiet of `last_closed`, when
/// the last print dialog a page asked for closed (none yet: nullopt).
bool page_print_allowed(bool dialog_open,
                        std::optional<std::chrono::steady_clock::time_point> last_closed,
                        std::chrono::steady_clock::time_point now);

}  // namespace tradewick
