// The category picker's rules: how an entry is shown, and which entry a key picks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tradewick {

/// The most characters of an entry the picker shows; GTK fails to draw a line some thousands
/// of characters wide ("out of memory"), and no picker is that wide anyway.
inline constexpr std::size_t picker_max_chars = 1000;

/// How the picker shows `entry` (UTF-8), on one line whatever it holds:
/// - a control character (U+0000 to U+001F) is shown as its symbol, U+2400 + its code
///   (NUL as U+2400, a line feed as U+240A), and DEL as U+2421;
/// - the characters that end a line in text, U+0085, U+2028 and U+2029, as U+2424;
/// - past picker_max_chars characters an ellipsis (U+2026) ends it.
/// Every other character stays as it is. The category command never reads this text.
std::string picker_text(std::string_view entry);

/// The keys that move the pick while the picker's list is closed.
enum class PickerKey { up, down, page_up, page_down, home, end };

/// The entry `key` picks among `count` entries when `picked` is picked (std::nullopt: none
/// yet) and a page holds `page` entries; std::nullopt when the pick does not change.
/// - Up and Down: the entry before or after; Page Up and Page Down: `page` entries on, stopping
///   at the first or last; Home and End: the first and the last.
/// - With nothing picked yet every key but End picks the first entry.
/// - No entries: nothing.
std::optional<std::size_t> key_pick(PickerKey key, std::optional<std::size_t> picked,
                                    std::size_t count, std::size_t page);

/// The entry that typing `typed` (a Unicode character) picks: the next one after `picked`,
/// going round to the first, whose first character is `typed`, letter case aside. With
/// nothing picked the search starts at the first entry. std::nullopt when no other entry
/// begins with it (the picked one alone, or none).
std::optional<std::size_t> letter_pick(const std::vector<std::string>& entries,
                                       std::optional<std::size_t> picked, char32_t typed);

}  // namespace tradewick
