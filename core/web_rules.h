// What the view does with an address or a response itself, and what it hands on: toolkit-free.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tradewick {

/// The scheme of `uri` in lower case ("mailto" for "MAILTO:a@b"); empty when it has none.
std::string uri_scheme(std::string_view uri);

/// True when the view shows the page at `uri` itself (http, https, file, about, data, blob,
/// javascript, or no scheme at all); false for the schemes other programs handle (mailto:,
/// tel:, ...).
bool view_shows_address(std::string_view uri);

/// True when the view may go to `target` as far as local files go; any address but a file:
/// one may. A file: address may be shown only when
/// - the user's command asked for that very file (`asked_for`, the address of the command
///   under way: Help, or the page Back, Forward or Refresh return to), or
/// - the page it starts from (`from_page`) is itself a file: page and the target is a file in
///   the same directory (the help page's links to the files beside it).
/// Pages from anywhere else never reach a local file, whatever the engine's own rules say.
/// Addresses are read as the engine reads them: escapes decoded, "." and ".." resolved;
/// queries and fragments are not part of the file; a NUL escape or another host is no file.
bool may_show_file_address(std::string_view target, std::string_view asked_for,
                           std::string_view from_page);

/// True when a response for a whole page is saved rather than shown: a type the view cannot
/// show, or a PDF (an invoice is something to keep). `mime_type` without parameters.
bool response_is_download(std::string_view mime_type, bool view_can_show);

/// What a context menu entry does, as far as keeping it in the menu goes.
enum class MenuEntryKind { other, inspect, opens_window, downloads };

/// True when the view's context menu keeps an entry of `kind`: the page inspector never fits a
/// shopping browser; an entry opening a new window needs a view that can open popups, and one
/// saving a link or picture needs someone to see its download through.
bool keeps_menu_entry(MenuEntryKind kind, bool can_open_windows, bool downloads_handled);

/// How a download ended: written in full, stopped by a failure, or cancelled by the user.
enum class DownloadEnd { saved, failed, cancelled };

/// The longest file name Linux file systems take, in bytes.
inline constexpr std::size_t max_file_name_bytes = 255;
/// The longest extension, dot included, that safe_file_name keeps whole when it cuts a name.
inline constexpr std::size_t max_extension_bytes = 16;

/// A file name fit to offer in a save dialog, made from the name a server suggested: no
/// folders, no control characters, no format characters (direction overrides, zero-width
/// characters, soft hyphens...), no stray bytes, no leading dots; "download" when nothing is
/// left. A name over `max_bytes` is cut on a character boundary; its extension (after the last
/// dot) stays whole when it has at most max_extension_bytes, else it is cut with the rest.
std::string safe_file_name(std::string_view suggested, std::size_t max_bytes = max_file_name_bytes);

}  // namespace tradewick
