#include "components/focus_cue.h"

#include <gtkmm/gesturemultipress.h>

#include <memory>

namespace tradewick::components {

namespace {

constexpr const char* cue_key = "tw-focus-cue";

// What the window keeps for the cue, for as long as it lives.
struct Cue {
    Glib::RefPtr<Gtk::GestureMultiPress> click;
    bool up = false;  // a key put the rectangle up, and no press has taken it down
};

}  // namespace

void keep_focus_visible_until_click(Gtk::Window& window) {
    GObject* object = G_OBJECT(window.gobj());
    if (g_object_get_data(object, cue_key)) {
        return;
    }
    auto* cue = new Cue;
    g_object_set_data_full(object, cue_key, cue, [](gpointer p) { delete static_cast<Cue*>(p); });

    // GTK puts the rectangle up on every key and never takes it down: a press does.
    cue->click = Gtk::GestureMultiPress::create(window);
    cue->click->set_button(0);  // any button
    // Before the control under the pointer sees the press, and never claiming it.
    cue->click->set_propagation_phase(Gtk::PHASE_CAPTURE);
    cue->click->signal_pressed().connect([&window, cue](int, double, double) {
        cue->up = false;
        window.set_focus_visible(false);
    });

    // A modifier alone (Alt to see the access keys) moves no focus, so it brings no rectangle
    // back either; GTK has put it up by the time the window sees the key, pressed or let go.
    auto on_key = [&window, cue](GdkEventKey* event) {
        if (!event->is_modifier) {
            cue->up = true;
        } else if (!cue->up) {
            window.set_focus_visible(false);
        }
        return false;
    };
    window.signal_key_press_event().connect(on_key, false);
    window.signal_key_release_event().connect(on_key, false);
    // No rectangle before the first key.
    window.set_focus_visible(false);
}

}  // namespace tradewick::components
