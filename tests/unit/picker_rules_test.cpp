// The category picker's rules: what it shows of an entry, and which entry a key picks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/picker_rules.h"

namespace tradewick {
namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

std::optional<std::size_t> opt(std::size_t i) {
    return i == none ? std::nullopt : std::optional<std::size_t>(i);
}

TEST(PickerText, ShowsEveryEntryOnOneLine) {
    struct Case {
        const char* name;
        std::string entry;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "Home Appliances", "Home Appliances"},
        {"empty", "", ""},
        {"spaces kept", "  Toys ", "  Toys "},
        {"umlaut", "Sp\xC3\xA4lle", "Sp\xC3\xA4lle"},
        {"line feed", "Toys\nGames", "Toys\xE2\x90\x8AGames"},
        {"only line feeds", "\n\n", "\xE2\x90\x8A\xE2\x90\x8A"},
        {"nul", std::string("Bo\0oks", 6), "Bo\xE2\x90\x80oks"},
        {"tab and escape", "a\tb\x1B",
         "a\xE2\x90\x89"
         "b\xE2\x90\x9B"},
        {"unit separator", "\x1F", "\xE2\x90\x9F"},
        {"delete", "x\x7F", "x\xE2\x90\xA1"},
        {"next line",
         "a\xC2\x85"
         "b",
         "a\xE2\x90\xA4"
         "b"},
        {"line separator",
         "a\xE2\x80\xA8"
         "b",
         "a\xE2\x90\xA4"
         "b"},
        {"paragraph separator",
         "a\xE2\x80\xA9"
         "b",
         "a\xE2\x90\xA4"
         "b"},
        {"other three-byte characters stay", "\xE2\x80\xA6\xE2\x82\xAC",
         "\xE2\x80\xA6\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(picker_text(c.entry), c.shown) << c.name;
    }
}

TEST(PickerText, LongEntriesEndWithAnEllipsisAfterTheLastCharacterShown) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string umlaut = "\xC3\xA4";
    std::string umlauts;
    for (std::size_t i = 0; i < picker_max_chars + 1; ++i) {
        umlauts += umlaut;
    }
    struct Case {
        const char* name;
        std::string entry;
        std::string shown;
    };
    const Case cases[] = {
        {"exactly the most", std::string(picker_max_chars, 'x'),
         std::string(picker_max_chars, 'x')},
        {"one more", std::string(picker_max_chars + 1, 'x'),
         std::string(picker_max_chars, 'x') + ellipsis},
        {"ten megabytes", std::string(10 << 20, 'x'),
         std::string(picker_max_chars, 'x') + ellipsis},
        // Counted in characters, never cut inside one.
        {"two-byte characters", umlauts, umlauts.substr(0, 2 * picker_max_chars) + ellipsis},
        // A control shown as its symbol still counts as one character.
        {"line feeds", std::string(picker_max_chars + 5, '\n'),
         [] {
             std::string s;
             for (std::size_t i = 0; i < picker_max_chars; ++i) {
                 s += "\xE2\x90\x8A";
             }
             return s + "\xE2\x80\xA6";
         }()},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(picker_text(c.entry) == c.shown) << c.name;
    }
}

TEST(KeyPick, KeysMoveThePickAndAKeyThatChangesNothingPicksNothing) {
    constexpr std::size_t page = 8;
    struct Case {
        PickerKey key;
        std::size_t picked;  // none: nothing picked yet
        std::size_t count;
        std::size_t result;  // none: the pick does not change
    };
    const Case cases[] = {
        {PickerKey::down, 0, 5, 1},
        {PickerKey::down, 3, 5, 4},
        {PickerKey::down, 4, 5, none},  // on the last
        {PickerKey::up, 3, 5, 2},
        {PickerKey::up, 0, 5, none},  // on the first
        {PickerKey::page_down, 0, 20, 8},
        {PickerKey::page_down, 15, 20, 19},  // stops at the last
        {PickerKey::page_down, 19, 20, none},
        {PickerKey::page_up, 19, 20, 11},
        {PickerKey::page_up, 5, 20, 0},  // stops at the first
        {PickerKey::page_up, 0, 20, none},
        {PickerKey::home, 7, 20, 0},
        {PickerKey::home, 0, 20, none},
        {PickerKey::end, 7, 20, 19},
        {PickerKey::end, 19, 20, none},
        // Nothing picked yet: the first entry, End the last.
        {PickerKey::down, none, 5, 0},
        {PickerKey::up, none, 5, 0},
        {PickerKey::page_down, none, 5, 0},
        {PickerKey::page_up, none, 5, 0},
        {PickerKey::home, none, 5, 0},
        {PickerKey::end, none, 5, 4},
        // One entry: picked once, then nothing moves it.
        {PickerKey::down, none, 1, 0},
        {PickerKey::down, 0, 1, none},
        {PickerKey::end, 0, 1, none},
        // No entries: nothing to pick.
        {PickerKey::down, none, 0, none},
        {PickerKey::end, none, 0, none},
        // Past the end (the list was replaced): as if nothing were picked.
        {PickerKey::up, 9, 5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_pick(c.key, opt(c.picked), c.count, page), opt(c.result))
            << "key " << static_cast<int>(c.key) << " from " << static_cast<long>(c.picked)
            << " of " << c.count;
    }
}

TEST(KeyPick, ThePageIsAtLeastOneEntry) {
    EXPECT_EQ(key_pick(PickerKey::page_down, 2, 10, 0), std::optional<std::size_t>(3));
    EXPECT_EQ(key_pick(PickerKey::page_up, 2, 10, 0), std::optional<std::size_t>(1));
}

TEST(LetterPick, PicksTheNextEntryBeginningWithTheLetter) {
    const std::vector<std::string> entries = {
        "Books", "Toys", "bikes", "Garden Tools", "", "\xC3\x84pfel", "toys", " Boats", "Music",
    };
    struct Case {
        const char* name;
        std::size_t picked;
        char32_t typed;
        std::size_t result;
    };
    const Case cases[] = {
        {"first match from nothing picked", none, U'b', 0},
        {"the next after the picked one", 0, U'b', 2},
        {"letter case aside", 0, U'B', 2},
        {"round to the first", 2, U'b', 0},
        {"the next of two equal letters", 1, U't', 6},
        {"round past the end", 6, U't', 1},
        {"a letter outside ASCII", none, U'\u00E4', 5},
        {"its capital", 0, U'\u00C4', 5},
        {"leading space is the first character", none, U' ', 7},
        {"no entry begins with it", 0, U'z', none},
        {"only the picked one begins with it", 8, U'm', none},
        {"the only one, nothing picked yet", none, U'm', 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(letter_pick(entries, opt(c.picked), c.typed), opt(c.result)) << c.name;
    }
    EXPECT_EQ(letter_pick({}, std::nullopt, U'a'), std::nullopt);
}

TEST(LetterPick, FindsAnEntryAmongAHundredThousand) {
    std::vector<std::string> entries(100000, "Category");
    entries[99998] = "Zebra";
    EXPECT_EQ(letter_pick(entries, std::optional<std::size_t>(99999), U'z'),
              std::optional<std::size_t>(99998));
    EXPECT_EQ(letter_pick(entries, std::optional<std::size_t>(99998), U'z'), std::nullopt);
}

}  // namespace
}  // namespace tradewick
