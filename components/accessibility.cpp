#include "components/accessibility.h"

#include "core/mnemonic.h"

namespace tradewick::components {

namespace {

constexpr const char* shown_role_key = "tw-shown-role";

AtkObject* accessible_of(Gtk::Widget& widget) {
    return gtk_widget_get_accessible(widget.gobj());
}

}  // namespace

void set_mnemonic_caption(Gtk::Button& button, std::string_view caption) {
    button.set_label(caption_to_mnemonic(caption));
    button.set_use_underline(true);
    name_after_caption(button, caption);
}

void name_after_caption(Gtk::Widget& widget, std::string_view caption) {
    // The label's own text would be read with its underline.
    set_accessible_name(widget, caption_to_plain_text(caption));
    // GTK 3 reads no mnemonic of a button by itself: the description says it, as a screen
    // reader reads an access key.
    set_accessible_description(widget, caption_to_key_shortcut(caption));
}

void set_accessible_name(Gtk::Widget& widget, const std::string& name) {
    atk_object_set_name(accessible_of(widget), name.c_str());
}

void set_accessible_description(Gtk::Widget& widget, const std::string& text) {
    atk_object_set_description(accessible_of(widget), text.c_str());
}

void set_accessible_role(Gtk::Widget& widget, AtkRole role) {
    AtkObject* accessible = accessible_of(widget);
    if (g_object_get_data(G_OBJECT(accessible), shown_role_key)) {
        // Hidden for now: the role comes back when it is shown again.
        g_object_set_data(G_OBJECT(accessible), shown_role_key, GINT_TO_POINTER(role + 1));
        return;
    }
    atk_object_set_role(accessible, role);
}

void hide_from_assistive_technologies(Gtk::Widget& widget, bool hidden) {
    AtkObject* accessible = accessible_of(widget);
    GObject* object = G_OBJECT(accessible);
    // Stored plus one, so that a stored role is never the null pointer.
    const auto stored = GPOINTER_TO_INT(g_object_get_data(object, shown_role_key));
    if (hidden && !stored) {
        g_object_set_data(object, shown_role_key,
                          GINT_TO_POINTER(atk_object_get_role(accessible) + 1));
        atk_object_set_role(accessible, ATK_ROLE_REDUNDANT_OBJECT);
    } else if (!hidden && stored) {
        g_object_set_data(object, shown_role_key, nullptr);
        atk_object_set_role(accessible, static_cast<AtkRole>(stored - 1));
    }
}

void set_labelled_by(Gtk::Widget& widget, Gtk::Widget& label) {
    AtkObject* target = accessible_of(widget);
    AtkObject* source = accessible_of(label);
    atk_object_add_relationship(target, ATK_RELATION_LABELLED_BY, source);
    atk_object_add_relationship(source, ATK_RELATION_LABEL_FOR, target);
}

}  // namespace tradewick::components
