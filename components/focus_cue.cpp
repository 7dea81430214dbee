#include "components/focus_cue.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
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
        bool up = false;           // a key put the rectangle up, and no press has taken it down
        bool by_pointer = false;   // the pointer is taking it down: leave that change alone
        bool key_release = false;  // a key is being let go, which may take it down too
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

    // The toolkit takes the rectangle down again as a key is let go that moved no focus (Alt
    // alone): that change stands too. Seen before the toolkit's own handler, and over once the
    // release has been handled.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_released().connect([state](guint, guint, Gdk::ModifierType) {
        state->key_release = true;
        Glib::signal_idle().connect_once([state] { state->key_release = false; });
    });
    window.add_controller(keys);

    window.property_focus_visible().signal_changed().connect([&window, state] {
        if (window.get_focus_visible()) {
            state->up = true;
        } else if (state->by_pointer || state->key_release) {
            state->up = false;
        } else if (state->up) {
            window.set_focus_visible(true);  // the toolkit's time for it ran out
        }
    });
}

}  // namespace tradewick::components
