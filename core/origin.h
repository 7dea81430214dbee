// Where a page comes from, and whether the program must say so: a page from anywhere but the
// portal (or our help page) gets a strip over the view naming its host. Toolkit-free.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tradewick {

/// The scheme, host and port of an address. The scheme and an ASCII host are lower-cased; the
/// port is the scheme's default where none is written (http 80, https 443; 0 for others).
struct Origin {
    std::string scheme;
    std::string host;  // as written but for ASCII case; punycode stays punycode
    unsigned port = 0;
    bool operator==(const Origin&) const = default;
};

/// The origin of `address`, or nothing when it has no scheme or its port is not a number.
/// The user name and password before an "@" are not the host; a blob: address has the origin
/// of the address inside it.
std::optional<Origin> parse_origin(std::string_view address);

/// Whether the site at `asking` ("scheme://host:port") may ask the shopper for a password over
/// the page at `top_page`: only the page's own origin may (the portal, or the site the shopper
/// went to), over http or https; a frame, picture or script of another site may not, since its
/// words would stand over a page it is not. A proxy of the desktop's (`for_proxy`) may always.
bool may_ask_for_password(std::string_view asking, std::string_view top_page, bool for_proxy);

/// Whether a window a page opens on `target` gets a page engine of its own rather than its
/// opener's: when a link opened it (`link_click`: target=_blank, which leaves the new page no
/// way back to its opener) on another origin than the opener's page `opener_page`. What that
/// page then does to its engine (a redirect the engine ends itself over) leaves the opener's
/// page alone. A window a script opens keeps the opener's engine, since its page may reach
/// back (window.opener), as a payment page does.
bool opens_in_own_engine(bool link_click, std::string_view target, std::string_view opener_page);

/// How the page shown came: over plain http (or not over the network), over https with a
/// certificate the engine does not trust, or over https with one it trusts.
enum class Connection { plain, untrusted, trusted };

/// What the strip over the view says.
struct OriginNotice {
    std::string place;     // the host, or what the address is when it has none ("a file")
    std::string security;  // "Secure connection" or "Not secure"
    bool operator==(const OriginNotice&) const = default;
};

/// What a view knows of whose its document is, as the document itself reports it (the origin a
/// script sees as self.origin): nothing while it has not answered yet, "null" for an opaque
/// origin, or "scheme://host:port". `no_document` before the view has shown any document at
/// all, which only a view the program made itself (not one made for a page) can say.
using DocumentOrigin = std::optional<std::string>;
inline const DocumentOrigin no_document = std::string();

/// True for an address that names no origin of its own (empty, about:blank, about:srcdoc,
/// javascript:): the document in it is whoever made or wrote it.
bool names_no_origin(std::string_view address);

/// The strip for a view showing `address` that came over `connection`, or nothing when the
/// page is ours: the portal's origin (scheme, host, port of `portal_base`), a file beside the
/// help page `help_page` (a file: address), or no document yet. A document whose address names
/// no origin (empty, about:blank, about:srcdoc, javascript:) is whoever made it: it is judged by
/// `document`, and one not known yet is not ours. A document reporting a site other than the
/// portal is named so whatever its address. Our pages about a failure keep the failed
/// address, so they are judged by it.
std::optional<OriginNotice> origin_notice(std::string_view address, const DocumentOrigin& document,
                                          Connection connection, std::string_view portal_base,
                                          std::string_view help_page);

}  // namespace tradewick
