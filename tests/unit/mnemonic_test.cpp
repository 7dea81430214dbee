// Ampersand captions turned into GTK mnemonic labels.
#include <gtest/gtest.h>

#include "core/mnemonic.h"

namespace tradewick::components {
namespace {

TEST(Mnemonic, CaptionsBecomeGtkMnemonics) {
    struct Case {
        const char* caption;
        const char* mnemonic;
    };
    const Case cases[] = {
        {"&Back", "_Back"},
        {"Hel&p", "Hel_p"},
        {"&More Info...", "_More Info..."},
        {"Select &Category", "Select _Category"},
        {"&&x", "&x"},
        {"Fish && &Chips", "Fish & _Chips"},
        {"a_b", "a__b"},
        {"&a_b", "_a__b"},
        {"&_", "__"},
        {"OK", "OK"},
        {"", ""},
        {"end&", "end&"},
        {"&", "&"},
        {"&&&", "&&"},
        {"&\xC3\x89t\xC3\xA9", "_\xC3\x89t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(caption_to_mnemonic(c.caption), c.mnemonic) << "caption \"" << c.caption << "\"";
    }
}

}  // namespace
}  // namespace tradewick::components
