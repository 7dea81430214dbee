// What the view does with an address or a response itself, and what it hands on: toolkit-free.
#pragma once

#include <string>
#include <string_view>

namespace tradewick::components {

/// The scheme of `uri` in lower case ("mailto" for "MAILTO:a@b"); empty when it has none.
std::string uri_scheme(std::string_view uri);

/// True when the view shows the page at `uri` itself (http, https, file, about, data, blob,
/// javascript, or no scheme at all); false for the schemes other programs handle (mailto:,
/// tel:, ...).
bool view_shows_address(std::string_view uri);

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

/// A file name fit to offer in a save dialog, made from the name a server suggested: no
/// folders, no control characters, no leading dots; "download" when nothing is left.
std::string safe_file_name(std::string_view suggested);

}  // namespace tradewick::components
