// Strict UTF-8: what the category file and the skin file take as text.
#include <gtest/gtest.h>

#include <string_view>

#include "core/utf8.h"

namespace tradewick {
namespace {

TEST(Utf8, StrictValidation) {
    using namespace std::string_view_literals;
    struct Case {
        const char* name;
        // A string_view carries its own length, so the nul inside a text does not end it and a
        // case can stop in mid-sequence.
        std::string_view text;
        bool valid;
    };
    // Accepted and refused cases meet at the limits. E0 A0 80 is U+0800, the first character to
    // need three bytes; E0 9F BF would be U+07FF, which fits in two, so it is overlong. ED 9F BF
    // is U+D7FF and ED A0 80 would be U+D800, the first surrogate. F4 8F BF BF is U+10FFFF, and F4
    // 90 80 80 is one past it.
    const Case cases[] = {
        {"empty", ""sv, true},
        {"ascii with a nul", "a\0b"sv, true},
        {"byte order mark", "\xEF\xBB\xBF"sv, true},
        {"two bytes, lowest", "\xC2\x80"sv, true},
        {"two bytes, highest", "\xDF\xBF"sv, true},
        {"three bytes, lowest", "\xE0\xA0\x80"sv, true},
        {"below the surrogates", "\xED\x9F\xBF"sv, true},
        {"above the surrogates", "\xEE\x80\x80"sv, true},
        {"three bytes, highest", "\xEF\xBF\xBF"sv, true},
        {"four bytes, lowest", "\xF0\x90\x80\x80"sv, true},
        {"four bytes, U+10FFFF", "\xF4\x8F\xBF\xBF"sv, true},
        {"mixed text", "Sp\xC3\xA4lle \xE2\x82\xAC \xF0\x9F\x9B\x92"sv, true},

        {"overlong nul", "\xC0\x80"sv, false},
        {"overlong two bytes", "\xC1\xBF"sv, false},
        {"overlong three bytes", "\xE0\x9F\xBF"sv, false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF"sv, false},
        {"first surrogate", "\xED\xA0\x80"sv, false},
        {"last surrogate", "\xED\xBF\xBF"sv, false},
        {"U+110000", "\xF4\x90\x80\x80"sv, false},
        {"lead byte past U+10FFFF", "\xF5\x80\x80\x80"sv, false},
        {"byte FF", "a\xFF"sv, false},
        {"lone continuation", "\x80"sv, false},
        {"two bytes cut short", "\xC3"sv, false},
        {"three bytes cut short at the end", "ok\xE2\x82"sv, false},
        {"four bytes cut short", "\xF0\x9F\x98"sv, false},
        {"sequence broken by ascii", "\xE2\x82\x41"sv, false},
        // The byte that would complete the sequence lies just past the text.
        {"cut short by the end of the text", std::string_view("\xE2\x82\xAC", 2), false},
        {"continuation where a lead belongs", "\xC3\xA4\xA4"sv, false},
    };
    for (const Case& c : cases) {
        // EXPECT with the case name lets the rest of the table run after a mismatch.
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.name;
    }
}

}  // namespace
}  // namespace tradewick
