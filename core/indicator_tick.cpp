#include "core/indicator_tick.h"

namespace tradewick {

namespace {
constexpr float step = 10.0f;
constexpr float spacing = 660.0f;
constexpr float wrap_point = 100.0f;
}  // namespace

TickResult indicator_tick(bool busy, LogoTops tops) {
    if (!busy) {
        return {rest_logo_tops, false, TitleSource::location_name};
    }
    // The wrap compares exactly: the Tops only ever move by whole steps from whole numbers.
    if (tops.logo2 == wrap_point) {
        tops.logo2 = tops.logo2 + spacing;
    }
    tops.logo2 = tops.logo2 - step;
    tops.logo1 = tops.logo2 - spacing;
    return {tops, true, TitleSource::reading_page};
}

}  // namespace tradewick
