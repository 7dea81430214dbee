// Captions keep their access key the way they are written ("&Back"); GTK marks it with "_".
#pragma once

#include <string>
#include <string_view>

namespace tradewick {

/// Turns an ampersand caption into a GTK mnemonic label: "&X" -> "_X", "&&" -> "&", a literal
/// "_" -> "__". A trailing lone "&" marks no key and stays as it is.
std::string caption_to_mnemonic(std::string_view caption);

/// The caption as it reads, without its access key mark: "&Back" -> "Back", "&&" -> "&".
/// This is the name a screen reader announces.
std::string caption_to_plain_text(std::string_view caption);

/// The caption's access key as an accessibility shortcut, the way assistive technologies
/// spell it: "&Back" -> "Alt+B", "Hel&p" -> "Alt+P". Empty when the caption marks no key.
std::string caption_to_key_shortcut(std::string_view caption);

}  // namespace tradewick
