#include "main_window/shortcuts.h"

namespace tradewick {

namespace {

// The modifiers that make a shortcut: Ctrl, Alt, Shift and Super; Caps Lock and Num Lock never.
guint held_modifiers(const GdkEventKey& event) {
    GdkModifierType consumed = GdkModifierType(0);
    GdkKeymap* keymap = event.window
                            ? gdk_keymap_get_for_display(gdk_window_get_display(event.window))
                            : gdk_keymap_get_for_display(gdk_display_get_default());
    if (keymap && !gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode,
                                                       GdkModifierType(event.state), event.group,
                                                       nullptr, nullptr, nullptr, &consumed)) {
        consumed = GdkModifierType(0);
    }
    // Shift makes "+" from "="; it is part of the key, not a modifier of it. A letter keeps its
    // Shift: Ctrl+Shift+F is not Ctrl+F.
    guint unconsumed = event.state & ~consumed;
    if (gdk_keyval_to_lower(event.keyval) != event.keyval) {
        unconsumed |= event.state & GDK_SHIFT_MASK;
    }
    return unconsumed & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK);
}

}  // namespace

bool presses(const Shortcut& shortcut, const GdkEventKey& event) {
    return gdk_keyval_to_lower(event.keyval) == gdk_keyval_to_lower(shortcut.key) &&
           held_modifiers(event) == static_cast<guint>(shortcut.modifiers);
}

bool run_shortcut(const std::vector<Shortcut>& table, const GdkEventKey& event) {
    for (const Shortcut& shortcut : table) {
        if (presses(shortcut, event)) {
            return shortcut.handler();
        }
    }
    return false;
}

}  // namespace tradewick
