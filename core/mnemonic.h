// Captions keep their access key the way they are written ("&Back"); GTK marks it with "_".
#pragma once

#include <string>
#include <string_view>

namespace tradewick::components {

/// Turns an ampersand caption into a GTK mnemonic label: "&X" -> "_X", "&&" -> "&", a literal
/// "_" -> "__". A trailing lone "&" marks no key and stays as it is.
std::string caption_to_mnemonic(std::string_view caption);

}  // namespace tradewick::components
