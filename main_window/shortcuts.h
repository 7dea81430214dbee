// The window's keys, kept in one table: a key, the modifiers held with it and its handler.
#pragma once

#include <gdk/gdk.h>
#include <gdkmm/types.h>

#include <functional>
#include <vector>

namespace tradewick {

/// One key of a window. The handler returns false when it leaves the key to the widget that
/// has the focus (Escape while nothing loads belongs to the page).
struct Shortcut {
    guint key;                    // a GDK key value; letters in lower case
    Gdk::ModifierType modifiers;  // exactly these of Ctrl, Alt, Shift and Super are held
    std::function<bool()> handler;
};

/// Whether `event` presses `shortcut`: the same key, letter case aside, with exactly its
/// modifiers held, a modifier that only made the key (Shift for "+") not counted.
bool presses(const Shortcut& shortcut, const GdkEventKey& event);

/// Runs the handler of the first shortcut in `table` that `event` presses; true when it took
/// the key.
bool run_shortcut(const std::vector<Shortcut>& table, const GdkEventKey& event);

}  // namespace tradewick
