// The long category file both benches start Tradewick with: 100,000 lines of the usual length.
#pragma once

#include <string>

namespace tradewick::bench {

/// 100,000 CR LF ended category lines ("Garden Kitchen 12345"), about 2 MB.
inline std::string long_category_file() {
    static const char* const words[] = {"Garden",  "Kitchen", "Books",  "Toys",  "Music",  "Sports",
                                        "Outdoor", "Home",    "Office", "Gifts", "Travel", "Pets"};
    std::string out;
    out.reserve(100000 * 24);
    for (int i = 0; i < 100000; ++i) {
        out += words[i % 12];
        out += ' ';
        out += words[(i / 12) % 12];
        out += ' ';
        out += std::to_string(i);
        out += "\r\n";
    }
    return out;
}

}  // namespace tradewick::bench
