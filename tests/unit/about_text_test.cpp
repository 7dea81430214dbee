/*
 * Exact strings pin the About window's texts, down to the single control character between credit
 * and description.
 */
#include "core/about_text.h"

#include <gtest/gtest.h>

namespace tradewick {
namespace {

TEST(AboutText, TitleWritesEachNumberInFull) {
    struct Case {
        Version version;
        const char* expected;
    };
    // The 10 and 12 show that a number of two digits is neither cut nor padded.
    for (const Case& c :
         {Case{{1, 0, 0}, "Tradewick v1.0.0"}, Case{{2, 10, 3}, "Tradewick v2.10.3"},
          Case{{0, 0, 12}, "Tradewick v0.0.12"}}) {
        EXPECT_EQ(about_title_text(c.version), c.expected);
    }
}

TEST(AboutText, CaptionNamesTheApplication) {
    EXPECT_EQ(about_caption("Tradewick"), "About Tradewick");
}

TEST(AboutText, CreditAndDescriptionAreSeparatedByOneCarriageReturn) {
    const std::string text = about_description_text();
    const std::string credit = "Created by Halvern";
    // ASSERT stops here on a mismatch, since the index and substr below rely on the text being at
    // least as long as the credit.
    ASSERT_EQ(text.substr(0, credit.size()), credit);
    EXPECT_EQ(text[credit.size()], '\r');
    EXPECT_EQ(text.substr(credit.size() + 1),
              "This program is an all-in-one solution to your online shopping. Quick hellos go to "
              "these people that have been close to me - Kestrel_Z, Lunette, Ironwisp and "
              "Marisol. Thanks a lot!");
    // The separator is a bare CR, not half of a CR LF pair.
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace tradewick
