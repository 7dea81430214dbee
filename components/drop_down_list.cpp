#include "components/drop_down_list.h"

#include <gtk/gtk.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/inscription.h>
#include <gtkmm/listitem.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/tooltip.h>

#include <optional>

#include "components/accessibility.h"
#include "components/text_list_model.h"
#include "core/picker_rules.h"

namespace tradewick::components {

namespace {

constexpr const char* list_class = "tw-drop-down-list";
constexpr const char* no_compositor_class = "tw-no-compositor";

// Without a compositor nothing shows through a window: the room that the list's gap to the
// picker, its shadow and its round corners take would be drawn black.
constexpr const char* style_css = R"css(
popover.tw-drop-down-list.tw-no-compositor {
  margin: 0;
}
popover.tw-drop-down-list.tw-no-compositor > contents {
  box-shadow: none;
  border-radius: 0;
}
)css";

// A tooltip this many characters wide at most, wrapped, even inside a word.
constexpr int tooltip_chars = 60;

GtkWidget* find_descendant(GtkWidget* widget, GType type) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(child, type)) {
            return child;
        }
        if (GtkWidget* found = find_descendant(child, type)) {
            return found;
        }
    }
    return nullptr;
}

// Shows a row's whole text when the row cuts it.
bool query_cut_text(Gtk::Inscription& row, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
    const Glib::ustring text = row.get_text();
    if (text.empty()) {
        return false;
    }
    int width = 0, height = 0;
    row.create_pango_layout(text)->get_pixel_size(width, height);
    if (width <= row.get_width()) {
        return false;
    }
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), tooltip_chars);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_tooltip_set_custom(tooltip->gobj(), label);  // takes the new label
    return true;
}

// Rows of one line that never ask for more room than they get: a text that does not fit is
// cut with an ellipsis, and no row is measured at the width of its whole text.
Glib::RefPtr<Gtk::SignalListItemFactory> make_row_factory(bool tooltips) {
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([tooltips](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = Gtk::make_managed<Gtk::Inscription>();
        row->set_text_overflow(Gtk::Inscription::Overflow::ELLIPSIZE_END);
        row->set_min_chars(0);
        row->set_xalign(0);
        row->set_hexpand(true);
        if (tooltips) {
            row->set_has_tooltip(true);
            row->signal_query_tooltip().connect(
                [row](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
                    return query_cut_text(*row, tooltip);
                },
                false);
        }
        item->set_child(*row);
    });
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = dynamic_cast<Gtk::Inscription*>(item->get_child());
        auto object = item->get_item();
        if (row && object && GTK_IS_STRING_OBJECT(object->gobj())) {
            row->set_text(gtk_string_object_get_string(GTK_STRING_OBJECT(object->gobj())));
        }
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto* row = dynamic_cast<Gtk::Inscription*>(item->get_child())) {
            row->set_text("");
        }
    });
    return factory;
}

std::optional<PickerKey> picker_key(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            return PickerKey::up;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            return PickerKey::down;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up:
            return PickerKey::page_up;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down:
            return PickerKey::page_down;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            return PickerKey::home;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            return PickerKey::end;
        default:
            return std::nullopt;
    }
}

}  // namespace

DropDownList::DropDownList() : Glib::ObjectBase("TwDropDownList") {
    // The combo box inside is what a screen reader announces.
    set_accessible_role(*this, Gtk::Accessible::Role::GENERIC);
    set_layout_manager(Gtk::BinLayout::create());
    m_drop_down.set_parent(*this);

    m_model = make_text_list_model(&picker_text);
    m_drop_down.set_model(m_model);
    m_drop_down.set_factory(make_row_factory(false));
    m_drop_down.set_list_factory(make_row_factory(true));
    m_drop_down.set_selected(GTK_INVALID_LIST_POSITION);
    find_parts();
    m_connections.push_back(m_drop_down.property_selected().signal_changed().connect(
        sigc::mem_fun(*this, &DropDownList::on_drop_down_selected_changed)));
    on_drop_down_selected_changed();

    m_keys = Gtk::EventControllerKey::create();
    // Before the button inside sees them, and before the window moves the focus on arrows.
    m_keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    m_connections.push_back(m_keys->signal_key_pressed().connect(
        sigc::mem_fun(*this, &DropDownList::on_key_pressed), false));
    m_drop_down.add_controller(m_keys);

    m_display = get_display();
    m_style = Gtk::CssProvider::create();
    m_style->load_from_data(style_css);
    // Above the skin's, which gives the list a shadow; of two providers of one priority the
    // one added last wins, whatever the rules say.
    Gtk::StyleContext::add_provider_for_display(m_display, m_style,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    m_connections.push_back(m_display->property_composited().signal_changed().connect(
        sigc::mem_fun(*this, &DropDownList::on_composited_changed)));
    on_composited_changed();
}

DropDownList::~DropDownList() {
    for (auto& c : m_connections) {
        c.disconnect();
    }
    for (const auto& [part, id] : m_part_handlers) {
        g_signal_handler_disconnect(part, id);
    }
    Gtk::StyleContext::remove_provider_for_display(m_display, m_style);
    m_drop_down.unparent();
}

// The drop-down's parts this picker changes: the text it shows with nothing picked, the
// popover of the open list, and the list, whose activation is a pick. (Gtk::DropDown keeps
// its pick while the list is open: the list has a selection of its own.)
void DropDownList::find_parts() {
    GtkWidget* drop_down = GTK_WIDGET(m_drop_down.gobj());
    for (GtkWidget* child = gtk_widget_get_first_child(drop_down); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child)) {
            m_popover = child;
            continue;
        }
        if (GTK_IS_TOGGLE_BUTTON(child)) {
            m_button = child;
        }
        if (GtkWidget* stack = find_descendant(child, GTK_TYPE_STACK)) {
            // Gtk::DropDown reads "(None)" while nothing is picked; the picker is empty.
            GtkWidget* empty = gtk_stack_get_child_by_name(GTK_STACK(stack), "empty");
            if (empty && GTK_IS_LABEL(empty)) {
                gtk_label_set_text(GTK_LABEL(empty), "");
            }
        }
    }
    if (!m_popover) {
        return;
    }
    gtk_widget_add_css_class(m_popover, list_class);
    if (GtkWidget* list = find_descendant(m_popover, GTK_TYPE_LIST_VIEW)) {
        // Connected after the drop-down's own handler, which closes the list and selects.
        m_part_handlers.emplace_back(
            list, g_signal_connect(list, "activate",
                                   G_CALLBACK(+[](GtkListView*, guint position, gpointer self) {
                                       static_cast<DropDownList*>(self)->on_list_activate(position);
                                   }),
                                   this));
    }
}

void DropDownList::set_texts(std::vector<std::string> texts) {
    components::set_texts(m_model, std::move(texts));
    // Gtk::DropDown picks its first entry when entries arrive.
    m_picked = GTK_INVALID_LIST_POSITION;
    m_drop_down.set_selected(GTK_INVALID_LIST_POSITION);
}

void DropDownList::set_selected(guint position) {
    if (position >= m_model->get_n_items()) {
        m_picked = GTK_INVALID_LIST_POSITION;
        m_drop_down.set_selected(GTK_INVALID_LIST_POSITION);
        return;
    }
    pick(position);
}

bool DropDownList::is_open() const {
    return m_popover && gtk_widget_get_visible(m_popover);
}

bool DropDownList::grab_focus_vfunc() {
    return m_drop_down.grab_focus();
}

void DropDownList::pick(guint position) {
    m_picked = position;
    m_drop_down.set_selected(position);
    m_pick.emit();
}

bool DropDownList::on_key_pressed(guint keyval, guint, Gdk::ModifierType state) {
    if (is_open()) {
        return false;  // the open list has keys of its own
    }
    using Mod = Gdk::ModifierType;
    const Mod mods = state & (Mod::CONTROL_MASK | Mod::ALT_MASK | Mod::SUPER_MASK | Mod::META_MASK |
                              Mod::HYPER_MASK);
    const bool down = keyval == GDK_KEY_Down || keyval == GDK_KEY_KP_Down;
    if ((down && mods == Mod::ALT_MASK) || (keyval == GDK_KEY_F4 && mods == Mod{})) {
        gtk_widget_activate(GTK_WIDGET(m_drop_down.gobj()));  // opens the list
        return true;
    }
    if (mods != Mod{}) {
        return false;
    }
    const auto& entries = texts(m_model);
    const std::optional<std::size_t> picked =
        m_picked < entries.size() ? std::optional<std::size_t>(m_picked) : std::nullopt;
    std::optional<std::size_t> target;
    if (const auto key = picker_key(keyval)) {
        target = key_pick(*key, picked, entries.size(), page_entries);
    } else {
        // Space, like Enter, opens the list, as on any button.
        const gunichar typed = gdk_keyval_to_unicode(keyval);
        if (typed == 0 || typed == ' ' || !g_unichar_isgraph(typed)) {
            return false;
        }
        target = letter_pick(entries, picked, typed);
    }
    if (target) {
        pick(static_cast<guint>(*target));
    }
    return true;  // a key that changes nothing does nothing else either
}

void DropDownList::on_list_activate(guint position) {
    if (position < m_model->get_n_items()) {
        pick(position);
    }
}

void DropDownList::set_accessible_label(Gtk::Widget& label) {
    set_labelled_by(m_drop_down, label);
    set_accessible_description(m_drop_down, get_tooltip_text());
    // Said once, by the combo box: not again by the wrapper around it.
    reset_relation(Gtk::Accessible::Relation::LABELLED_BY);
    reset_property(Gtk::Accessible::Property::DESCRIPTION);
}

// The button inside reads as the picked entry; what it holds would be announced by type names.
void DropDownList::on_drop_down_selected_changed() {
    if (!m_button) {
        return;
    }
    const guint picked = m_drop_down.get_selected();
    auto item = picked < m_model->get_n_items() ? m_model->get_object(picked) : nullptr;
    const char* text = item && GTK_IS_STRING_OBJECT(item->gobj())
                           ? gtk_string_object_get_string(GTK_STRING_OBJECT(item->gobj()))
                           : "";
    set_accessible_name(*Glib::wrap(m_button), *text ? text : "Nothing picked");
    if (GtkWidget* inside = gtk_button_get_child(GTK_BUTTON(m_button))) {
        hide_from_assistive_technologies(*Glib::wrap(inside));
    }
}

void DropDownList::on_composited_changed() {
    if (!m_popover) {
        return;
    }
    if (m_display->is_composited()) {
        gtk_widget_remove_css_class(m_popover, no_compositor_class);
    } else {
        gtk_widget_add_css_class(m_popover, no_compositor_class);
    }
}

}  // namespace tradewick::components
