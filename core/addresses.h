// The addresses the program asks for: portal pages and the local help page.
#pragma once

#include <string>
#include <string_view>

namespace tradewick {

/// The portal's start page: `portal_base` + "/adv/index.htm".
std::string start_page_address(std::string_view portal_base);

/// The portal's information page: `portal_base` + "/adv/info.htm".
std::string info_page_address(std::string_view portal_base);

/// The page of a category entry: `portal_base` + "/adv/adv" + lower-cased entry + ".htm".
/// - lower-casing is Unicode-aware ("ÄPFEL" gives "äpfel");
/// - spaces and every other character stay as written, an empty entry gives "/adv/adv.htm";
/// - the characters that would end or restructure the path segment ("/", "\", "?", "#", "%")
///   are percent-encoded, so a line of the category file cannot name another resource; so is
///   every control character (a NUL "%00", a line feed "%0A", a tab "%09", DEL "%7F"), which
///   the engine would drop from the address or which would end it early.
std::string category_page_address(std::string_view portal_base, std::string_view entry_text);

/// The directory of the executable that the link `self_link` names (the system gives the
/// running one as "/proc/self/exe"), every symbolic link resolved. Throws std::runtime_error
/// naming the link and the reason when it cannot be resolved: the program then has no
/// directory of its own, and no other directory stands in for it.
std::string program_directory(const std::string& self_link);

/// The name of a file in the program directory: directory + "/" + file name.
std::string program_file(std::string_view program_dir, std::string_view file_name);

/// The file:// URI of help.htm in the program directory; spaces, "#" or "%" in the directory
/// are escaped, so the URI names that file whatever the directory is called.
std::string help_page_uri(std::string_view program_dir);

}  // namespace tradewick
