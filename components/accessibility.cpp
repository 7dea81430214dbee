#include "components/accessibility.h"

#include <glibmm/value.h>

#include "core/mnemonic.h"

namespace tradewick::components {

void set_mnemonic_caption(Gtk::Button& button, std::string_view caption) {
    button.set_label(caption_to_mnemonic(caption));
    button.set_use_underline(true);
    // After the label: setting it makes GTK label the button by its inner label again.
    name_after_caption(button, caption);
}

void name_after_caption(Gtk::Widget& widget, std::string_view caption) {
    // GTK 4.8 joins the widget's own label (underline included) with the labelled-by label
    // ("_Back Back"); one plain name is what is shown.
    widget.reset_relation(Gtk::Accessible::Relation::LABELLED_BY);
    set_accessible_name(widget, caption_to_plain_text(caption));
    const std::string shortcut = caption_to_key_shortcut(caption);
    if (shortcut.empty()) {
        widget.reset_property(Gtk::Accessible::Property::KEY_SHORTCUTS);
        widget.reset_property(Gtk::Accessible::Property::DESCRIPTION);
    } else {
        Glib::Value<Glib::ustring> value;
        value.init(Glib::Value<Glib::ustring>::value_type());
        value.set(shortcut);
        widget.update_property(Gtk::Accessible::Property::KEY_SHORTCUTS, value);
        // GTK 4.8 keeps the shortcut property to itself over AT-SPI (its attributes name the
        // toolkit only), so the description says it, as a screen reader reads a mnemonic.
        set_accessible_description(widget, shortcut);
    }
}

void set_accessible_name(Gtk::Widget& widget, const std::string& name) {
    Glib::Value<Glib::ustring> value;
    value.init(Glib::Value<Glib::ustring>::value_type());
    value.set(name);
    widget.update_property(Gtk::Accessible::Property::LABEL, value);
}

void set_accessible_description(Gtk::Widget& widget, const std::string& text) {
    Glib::Value<Glib::ustring> value;
    value.init(Glib::Value<Glib::ustring>::value_type());
    value.set(text);
    widget.update_property(Gtk::Accessible::Property::DESCRIPTION, value);
}

void set_accessible_role(Gtk::Widget& widget, Gtk::Accessible::Role role) {
    g_object_set(widget.gobj(), "accessible-role", static_cast<GtkAccessibleRole>(role), nullptr);
}

void hide_from_assistive_technologies(Gtk::Widget& widget, bool hidden) {
    Glib::Value<bool> value;
    value.init(Glib::Value<bool>::value_type());
    value.set(hidden);
    widget.update_state(Gtk::Accessible::State::HIDDEN, value);
}

void set_labelled_by(Gtk::Widget& widget, Gtk::Widget& label) {
    gtk_accessible_update_relation(GTK_ACCESSIBLE(widget.gobj()),
                                   GTK_ACCESSIBLE_RELATION_LABELLED_BY, label.gobj(), nullptr, -1);
}

}  // namespace tradewick::components
