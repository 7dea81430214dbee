/*
 * Builds the About window's texts from arguments or fixed words, keeping no state, so the calls
 * may come in any order.
 */
#include "core/about_text.h"

namespace tradewick {

std::string about_caption(std::string_view app_title) {
    return "About " + std::string(app_title);
}

// Numbers are not padded: version 2, 0, 13 gives "Tradewick v2.0.13".
std::string about_title_text(Version version) {
    return "Tradewick v" + std::to_string(version.major) + "." + std::to_string(version.minor) +
           "." + std::to_string(version.revision);
}

std::string about_description_text() {
    std::string text = "Created by Halvern";
    text += '\r';
    text +=
        "This program is an all-in-one solution to your online shopping. Quick hellos go to these "
        "people that have been close to me - Kestrel_Z, Lunette, Ironwisp and Marisol. Thanks a "
        "lot!";
    return text;
}

}  // namespace tradewick
