// The loading indicator's rules: the roll of the two logos and what the title shows.
#pragma once

namespace tradewick {

/// The Tops of the two logo pictures, in twips from the top of the header frame.
struct LogoTops {
    float logo1 = 0;
    float logo2 = 0;
    bool operator==(const LogoTops&) const = default;
};

/// Where the logos stand before the first completed load.
inline constexpr LogoTops design_logo_tops{100, 850};
/// Where the logos stand whenever loading has ended.
inline constexpr LogoTops rest_logo_tops{100, 800};

/// The title shown on every tick that finds the view busy.
inline constexpr const char* reading_page_title = "Reading page...";

/// What the window title becomes after a tick.
enum class TitleSource { reading_page, location_name };

/// The outcome of one tick of the indicator's timer.
struct TickResult {
    LogoTops tops;
    bool timer_enabled = false;
    TitleSource title = TitleSource::location_name;
};

/// One 5 ms tick of the indicator, given whether the view is busy and the logos' current Tops.
/// - not busy: logos to rest (800 and 100), the timer switches off, the title shows the page name;
/// - busy: the title reads "Reading page..."; if logo 2 stands at exactly 100 it first drops by
///   660; then logo 2 rises by 10 and logo 1 stands 660 above it (single precision throughout).
TickResult indicator_tick(bool busy, LogoTops tops);

}  // namespace tradewick
