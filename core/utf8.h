// Strict UTF-8 checking, shared by the readers of the program's text files.
#pragma once

#include <string_view>

namespace tradewick {

/// True when `text` is strict UTF-8: no overlong forms, no surrogates (U+D800 to U+DFFF),
/// nothing above U+10FFFF and no sequence cut short. NUL is a character like any other.
bool is_valid_utf8(std::string_view text);

}  // namespace tradewick
