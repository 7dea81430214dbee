#include "components/focus_cue.h"

#include <gtkmm/gestureclick.h>

#include <memory>

namespace tradewick::components {

namespace {

constexpr const char* cue_key = "tw-focus-cue";

}  // namespace

void keep_focus_visible_until_click(Gtk::Window& window) {
    GObject* object = G_OBJECT(window.gobj());
    if (g_object_get_data(object, cue_key)) {
        return;
    }
    g_object_set_data(object, cue_key, GINT_TO_POINTER(1));
    // Shared by the handlers below, which go with the window.
    struct State {
        bool up = false;          // a key put the rectangle up, and no press has taken it down
        bool by_pointer = false;  // the pointer is taking it down: leave that change alone
    };
    auto state = std::make_shared<State>();

    auto click = Gtk::GestureClick::create();
    click->set_button(0);  // any button
    // Before the control under the pointer takes the focus, and never claiming the press.
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    click->signal_pressed().connect([&window, state](int, double, double) {
        state->up = false;
        state->by_pointer = true;
        window.set_focus_visible(false);
        state->by_pointer = false;
    });
    window.add_controller(click);

    window.property_focus_visible().signal_changed().connect([&window, state] {
        if (window.get_focus_visible()) {
            state->up = true;
        } else if (state->up && !state->by_pointer) {
            window.set_focus_visible(true);
        }
    });
}

}  // namespace tradewick::components
