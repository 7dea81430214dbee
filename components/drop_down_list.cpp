#include "components/drop_down_list.h"

#include <gtk/gtk.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/tooltip.h>

#include <algorithm>
#include <utility>

#include "components/accessibility.h"
#include "components/focus_cue.h"
#include "core/picker_rules.h"
#include "core/skin_style.h"

// A list model of our own over the entries: a row is an index, its text made when the list
// draws the row. A Gtk::ListStore would copy 100,000 entries into rows before the list opens.
struct TwTextModel {
    GObject parent;
    std::vector<std::string>* texts;
    gint stamp;
};

struct TwTextModelClass {
    GObjectClass parent_class;
};

namespace {

GType tw_text_model_get_type();
void tw_text_model_tree_model_init(GtkTreeModelIface* iface);

#define TW_TEXT_MODEL(obj) \
    (G_TYPE_CHECK_INSTANCE_CAST((obj), tw_text_model_get_type(), TwTextModel))

G_DEFINE_TYPE_WITH_CODE(TwTextModel, tw_text_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, tw_text_model_tree_model_init))

void tw_text_model_finalize(GObject* object) {
    delete TW_TEXT_MODEL(object)->texts;
    G_OBJECT_CLASS(tw_text_model_parent_class)->finalize(object);
}

void tw_text_model_class_init(TwTextModelClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = tw_text_model_finalize;
}

void tw_text_model_init(TwTextModel* self) {
    self->texts = new std::vector<std::string>();
    self->stamp = g_random_int();
}

gint row_count(GtkTreeModel* model) {
    return static_cast<gint>(TW_TEXT_MODEL(model)->texts->size());
}

gint row_of(GtkTreeIter* iter) {
    return GPOINTER_TO_INT(iter->user_data);
}

gboolean set_row(GtkTreeModel* model, GtkTreeIter* iter, gint row) {
    if (row < 0 || row >= row_count(model)) {
        iter->stamp = 0;
        return FALSE;
    }
    iter->stamp = TW_TEXT_MODEL(model)->stamp;
    iter->user_data = GINT_TO_POINTER(row);
    return TRUE;
}

void tw_text_model_tree_model_init(GtkTreeModelIface* iface) {
    iface->get_flags = [](GtkTreeModel*) {
        return static_cast<GtkTreeModelFlags>(GTK_TREE_MODEL_LIST_ONLY |
                                              GTK_TREE_MODEL_ITERS_PERSIST);
    };
    iface->get_n_columns = [](GtkTreeModel*) { return 1; };
    iface->get_column_type = [](GtkTreeModel*, gint) { return G_TYPE_STRING; };
    iface->get_iter = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreePath* path) {
        if (gtk_tree_path_get_depth(path) != 1) {
            return FALSE;
        }
        return set_row(model, iter, gtk_tree_path_get_indices(path)[0]);
    };
    iface->get_path = [](GtkTreeModel*, GtkTreeIter* iter) {
        return gtk_tree_path_new_from_indices(row_of(iter), -1);
    };
    iface->get_value = [](GtkTreeModel* model, GtkTreeIter* iter, gint, GValue* value) {
        g_value_init(value, G_TYPE_STRING);
        const auto& texts = *TW_TEXT_MODEL(model)->texts;
        const auto row = static_cast<std::size_t>(row_of(iter));
        if (row < texts.size()) {
            g_value_set_string(value, tradewick::picker_text(texts[row]).c_str());
        }
    };
    iface->iter_next = [](GtkTreeModel* model, GtkTreeIter* iter) {
        return set_row(model, iter, row_of(iter) + 1);
    };
    iface->iter_previous = [](GtkTreeModel* model, GtkTreeIter* iter) {
        return set_row(model, iter, row_of(iter) - 1);
    };
    iface->iter_children = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent) {
        return parent ? FALSE : set_row(model, iter, 0);
    };
    iface->iter_has_child = [](GtkTreeModel*, GtkTreeIter*) { return FALSE; };
    iface->iter_n_children = [](GtkTreeModel* model, GtkTreeIter* iter) {
        return iter ? 0 : row_count(model);
    };
    iface->iter_nth_child = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent,
                               gint n) { return parent ? FALSE : set_row(model, iter, n); };
    iface->iter_parent = [](GtkTreeModel*, GtkTreeIter*, GtkTreeIter*) { return FALSE; };
}

}  // namespace

namespace tradewick::components {

namespace {

// The open list is no taller than this, in pixels, whatever it holds.
constexpr int max_list_height = 400;
// A tooltip this many characters wide at most, wrapped, even inside a word.
constexpr int tooltip_chars = 60;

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

GdkModifierType modifiers(const GdkEventKey* event) {
    return static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
}

// The entry a typed character picks, if the key types one worth looking for.
std::optional<std::size_t> letter_target(const std::vector<std::string>& entries,
                                         std::optional<std::size_t> from, guint keyval,
                                         bool& is_letter) {
    const gunichar typed = gdk_keyval_to_unicode(keyval);
    // Space, like Enter, opens the list, as on any button.
    is_letter = typed != 0 && typed != ' ' && g_unichar_isgraph(typed);
    return is_letter ? letter_pick(entries, from, typed) : std::nullopt;
}

GtkTreeModel* new_model(std::vector<std::string> texts) {
    auto* model = static_cast<TwTextModel*>(g_object_new(tw_text_model_get_type(), nullptr));
    *model->texts = std::move(texts);
    return GTK_TREE_MODEL(model);
}

}  // namespace

void DropDownList::ModelDeleter::operator()(GtkTreeModel* model) const {
    g_object_unref(model);
}

DropDownList::DropDownList()
    : Glib::ObjectBase("TwDropDownList"),
      m_model(new_model({})),
      m_face(Gtk::ORIENTATION_HORIZONTAL, 0),
      m_popup(Gtk::WINDOW_POPUP) {
    set_has_window(false);
    // What a screen reader announces: a combo box, holding the button that reads the pick.
    set_accessible_role(*this, ATK_ROLE_COMBO_BOX);

    m_button.get_style_context()->add_class(skin_picker_class);
    // Read as the button it is, as every other button of the header; "pressed" says it is open.
    set_accessible_role(m_button, ATK_ROLE_PUSH_BUTTON);
    m_button.set_focus_on_click(true);
    // One line that never asks for more room than the picker gets.
    m_shown.set_ellipsize(Pango::ELLIPSIZE_END);
    m_shown.set_single_line_mode(true);
    m_shown.set_width_chars(0);
    m_shown.set_xalign(0.0f);
    m_shown.set_hexpand(true);
    m_arrow.set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
    m_face.pack_start(m_shown, true, true);
    m_face.pack_end(m_arrow, false, false);
    m_button.add(m_face);
    m_face.show_all();
    m_button.show();
    add(m_button);

    m_connections.push_back(
        m_button.signal_toggled().connect(sigc::mem_fun(*this, &DropDownList::on_button_toggled)));
    // Before the button's own handler: arrows and letters pick, they do not move the focus.
    m_connections.push_back(m_button.signal_key_press_event().connect(
        sigc::mem_fun(*this, &DropDownList::on_button_key_press), false));

    m_popup.set_type_hint(Gdk::WINDOW_TYPE_HINT_COMBO);
    m_popup.set_resizable(false);
    m_popup.get_style_context()->add_class(skin_picker_list_class);
    m_list.set_headers_visible(false);
    m_list.set_enable_search(false);
    // The popup window takes the keys for the list (on_list_key_press): the list itself never
    // takes the focus, which stays on the picker's button.
    m_list.set_can_focus(false);
    m_list.get_selection()->set_mode(Gtk::SELECTION_SINGLE);
    m_cell.property_ellipsize() = Pango::ELLIPSIZE_END;
    m_cell.set_padding(6, 2);
    m_cell.property_single_paragraph_mode() = true;
    m_column.pack_start(m_cell, true);
    gtk_tree_view_column_add_attribute(m_column.gobj(), GTK_CELL_RENDERER(m_cell.gobj()), "text",
                                       0);
    // Fixed, and as wide as the list: it takes the room the popup gets.
    m_column.set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
    m_column.set_fixed_width(1);
    m_column.set_expand(true);
    m_list.append_column(m_column);
    // Rows are made only for what the list shows, all as high as the first.
    m_list.set_fixed_height_mode(true);
    m_list.set_has_tooltip(true);
    m_scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    m_scroller.set_shadow_type(Gtk::SHADOW_NONE);
    m_scroller.add(m_list);
    m_frame.set_shadow_type(Gtk::SHADOW_IN);
    m_frame.add(m_scroller);
    m_popup.add(m_frame);
    m_frame.show_all();
    m_popup.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);

    m_connections.push_back(m_popup.signal_key_press_event().connect(
        sigc::mem_fun(*this, &DropDownList::on_list_key_press), false));
    m_connections.push_back(m_popup.signal_button_press_event().connect(
        sigc::mem_fun(*this, &DropDownList::on_popup_button_press), false));
    m_connections.push_back(m_popup.signal_grab_broken_event().connect(
        sigc::mem_fun(*this, &DropDownList::on_popup_grab_broken), false));
    m_connections.push_back(m_list.signal_button_press_event().connect(
        sigc::mem_fun(*this, &DropDownList::on_list_button_press), false));
    m_connections.push_back(m_list.signal_button_release_event().connect(
        sigc::mem_fun(*this, &DropDownList::on_list_button_release), false));
    m_connections.push_back(
        m_list.signal_draw().connect(sigc::mem_fun(*this, &DropDownList::on_list_draw), true));
    m_connections.push_back(m_list.signal_cursor_changed().connect(
        sigc::mem_fun(*this, &DropDownList::on_list_cursor_changed)));
    m_connections.push_back(m_list.signal_query_tooltip().connect(
        sigc::mem_fun(*this, &DropDownList::on_list_query_tooltip), false));

    show_pick();
}

DropDownList::~DropDownList() {
    close();
    for (auto& c : m_connections) {
        c.disconnect();
    }
    gtk_tree_view_set_model(m_list.gobj(), nullptr);
}

const std::vector<std::string>& DropDownList::texts() const {
    return *TW_TEXT_MODEL(m_model.get())->texts;
}

void DropDownList::set_texts(std::vector<std::string> texts) {
    close();
    gtk_tree_view_set_model(m_list.gobj(), nullptr);
    m_model.reset(new_model(std::move(texts)));
    // The list takes the model when it first opens: the start reads the file and no more.
    m_model_attached = false;
    m_picked = no_pick;
    show_pick();
}

void DropDownList::attach_model() {
    if (!m_model_attached) {
        gtk_tree_view_set_model(m_list.gobj(), m_model.get());
        m_model_attached = true;
    }
}

void DropDownList::set_selected(guint position) {
    if (position >= texts().size()) {
        m_picked = no_pick;
        show_pick();
        return;
    }
    pick(position);
}

bool DropDownList::is_open() const {
    return m_popup.get_visible();
}

void DropDownList::pick(guint position) {
    m_picked = position;
    show_pick();
    m_pick.emit();
}

// The button reads as the picked entry; what it holds would be announced by type names.
void DropDownList::show_pick() {
    const auto& entries = texts();
    const std::string shown = m_picked < entries.size() ? picker_text(entries[m_picked]) : "";
    m_shown.set_text(shown);
    set_accessible_name(m_button, shown.empty() ? "Nothing picked" : shown);
}

void DropDownList::set_accessible_label(Gtk::Widget& label) {
    set_labelled_by(*this, label);
    if (auto* text = dynamic_cast<Gtk::Label*>(&label)) {
        set_accessible_name(*this, text->get_text());
    }
    set_accessible_description(*this, get_tooltip_text());
}

// The button's size is the picker's: whatever it shows, the layout's rectangle holds.
void DropDownList::get_preferred_width_vfunc(int& minimum, int& natural) const {
    m_button.get_preferred_width(minimum, natural);
}

void DropDownList::get_preferred_height_vfunc(int& minimum, int& natural) const {
    m_button.get_preferred_height(minimum, natural);
}

void DropDownList::get_preferred_width_for_height_vfunc(int height, int& minimum,
                                                        int& natural) const {
    m_button.get_preferred_width_for_height(height, minimum, natural);
}

void DropDownList::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                        int& natural) const {
    m_button.get_preferred_height_for_width(width, minimum, natural);
}

void DropDownList::on_size_allocate(Gtk::Allocation& allocation) {
    set_allocation(allocation);
    m_button.size_allocate(allocation);
}

void DropDownList::on_grab_focus() {
    m_button.grab_focus();
}

bool DropDownList::on_mnemonic_activate(bool) {
    m_button.grab_focus();
    return true;
}

void DropDownList::on_unmap() {
    close();
    Gtk::Bin::on_unmap();
}

bool DropDownList::on_button_key_press(GdkEventKey* event) {
    if (is_open()) {
        return false;
    }
    const GdkModifierType mods = modifiers(event);
    const guint key = event->keyval;
    const bool down = key == GDK_KEY_Down || key == GDK_KEY_KP_Down;
    if ((down && mods == GDK_MOD1_MASK) || (key == GDK_KEY_F4 && mods == 0)) {
        open();
        return true;
    }
    if (mods != 0) {
        return false;
    }
    const auto& entries = texts();
    const std::optional<std::size_t> picked =
        m_picked < entries.size() ? std::optional<std::size_t>(m_picked) : std::nullopt;
    std::optional<std::size_t> target;
    if (const auto moved = picker_key(key)) {
        target = key_pick(*moved, picked, entries.size(), page_entries);
    } else {
        bool is_letter = false;
        target = letter_target(entries, picked, key, is_letter);
        if (!is_letter) {
            return false;  // Tab, Enter, Space and the rest do what they do on any button
        }
    }
    if (target) {
        pick(static_cast<guint>(*target));
    }
    return true;  // a key that changes nothing does nothing else either
}

void DropDownList::on_button_toggled() {
    if (m_syncing_button) {
        return;
    }
    if (m_button.get_active()) {
        open();
    } else {
        close();
    }
}

int DropDownList::row_height() {
    GtkTreeIter iter;
    if (!gtk_tree_model_get_iter_first(m_model.get(), &iter)) {
        return 0;
    }
    gtk_tree_view_column_cell_set_cell_data(m_column.gobj(), m_model.get(), &iter, FALSE, FALSE);
    int height = 0;
    gtk_tree_view_column_cell_get_size(m_column.gobj(), nullptr, nullptr, nullptr, nullptr,
                                       &height);
    int separator = 0;
    gtk_widget_style_get(GTK_WIDGET(m_list.gobj()), "vertical-separator", &separator, nullptr);
    return height + separator;
}

int DropDownList::visible_rows() {
    const int height = row_height();
    if (height <= 0) {
        return 1;
    }
    return std::max(1, m_scroller.get_allocated_height() / height);
}

void DropDownList::open() {
    auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (is_open() || !toplevel || !get_mapped()) {
        m_syncing_button = true;
        m_button.set_active(is_open());
        m_syncing_button = false;
        return;
    }
    attach_model();
    // Dressed as the window it belongs to.
    auto style = m_popup.get_style_context();
    for (const auto& name : toplevel->get_style_context()->list_classes()) {
        style->add_class(name);
    }
    m_popup.set_screen(toplevel->get_screen());
    m_popup.set_transient_for(*toplevel);
    m_popup.set_attached_to(*this);

    // As wide as the picker, as high as its entries, up to a limit.
    const int width = std::max(1, m_button.get_allocated_width());
    // Rows past the limit's worth add nothing to the height.
    const int rows = static_cast<int>(std::min<std::size_t>(texts().size(), max_list_height));
    const int content = std::max(1, std::min(max_list_height, rows * row_height()));
    m_scroller.set_min_content_height(content);
    m_scroller.set_max_content_height(content);
    int height = 0, natural = 0;
    m_frame.get_preferred_height(height, natural);
    m_popup.set_size_request(width, height);
    m_popup.resize(width, height);

    // Under the picker, or above it where the screen ends below.
    gtk_widget_realize(GTK_WIDGET(m_popup.gobj()));
    int x = 0, y = 0;
    m_button.translate_coordinates(*toplevel, 0, 0, x, y);
    GdkRectangle under{x, y, width, m_button.get_allocated_height()};
    gdk_window_move_to_rect(
        m_popup.get_window()->gobj(), &under, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST,
        static_cast<GdkAnchorHints>(GDK_ANCHOR_FLIP_Y | GDK_ANCHOR_SLIDE | GDK_ANCHOR_RESIZE_Y), 0,
        0);

    // The picked entry is the list's cursor, in sight.
    if (m_picked < texts().size()) {
        move_cursor_to(m_picked);
    } else {
        // The cursor on the first entry, which Enter picks, and nothing picked yet: without a
        // selection mode the list moves its cursor without selecting.
        auto selection = m_list.get_selection();
        selection->unselect_all();
        if (!texts().empty()) {
            selection->set_mode(Gtk::SELECTION_NONE);
            GtkTreePath* first = gtk_tree_path_new_first();
            gtk_tree_view_set_cursor(m_list.gobj(), first, nullptr, FALSE);
            gtk_tree_path_free(first);
            selection->set_mode(Gtk::SELECTION_SINGLE);
        }
        m_scroller.get_vadjustment()->set_value(0);
    }
    m_press_in_list = false;

    GdkDisplay* display = gdk_window_get_display(m_popup.get_window()->gobj());
    // A headless display may have no seat at all.
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
        const GdkEvent* current = gtk_get_current_event();
        // The pointer only: the window keeps the keyboard focus, so the picker keeps it too
        // and Tab moves on from there; the program's grab below brings the keys to the list.
        const GdkGrabStatus status = gdk_seat_grab(
            seat, m_popup.get_window()->gobj(), GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr,
            current,
            [](GdkSeat*, GdkWindow*, gpointer popup) { gtk_widget_show(GTK_WIDGET(popup)); },
            m_popup.gobj());
        if (current) {
            gdk_event_free(const_cast<GdkEvent*>(current));
        }
        if (status == GDK_GRAB_SUCCESS) {
            m_grabbed_seat = seat;
        }
    }
    // Without the seat's grab (a display that gives none to a program's own events) the list
    // still opens, and clicks and keys in the program's windows still come to it.
    m_popup.show();
    gtk_grab_add(GTK_WIDGET(m_popup.gobj()));
    m_syncing_button = true;
    m_button.set_active(true);
    m_syncing_button = false;
    // The list takes the keys now, the Alt key's release too, which would otherwise have taken
    // the window's access keys out of sight.
    toplevel->set_mnemonics_visible(false);
}

void DropDownList::close() {
    if (m_popup.get_visible()) {
        gtk_grab_remove(GTK_WIDGET(m_popup.gobj()));
        if (m_grabbed_seat) {
            gdk_seat_ungrab(m_grabbed_seat);
            m_grabbed_seat = nullptr;
        }
        m_popup.hide();
    }
    m_press_in_list = false;
    show_pick();  // the button reads as the pick again
    if (auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel())) {
        toplevel->set_mnemonics_visible(false);
    }
    if (m_button.get_active()) {
        m_syncing_button = true;
        m_button.set_active(false);
        m_syncing_button = false;
    }
}

std::optional<guint> DropDownList::cursor_row() {
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(m_list.gobj(), &path, nullptr);
    if (!path) {
        return std::nullopt;
    }
    const gint row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row >= 0 ? std::optional<guint>(static_cast<guint>(row)) : std::nullopt;
}

void DropDownList::move_cursor_to(guint row) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(row), -1);
    gtk_tree_view_set_cursor(m_list.gobj(), path, nullptr, FALSE);
    gtk_tree_view_scroll_to_cell(m_list.gobj(), path, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(path);
}

bool DropDownList::on_list_key_press(GdkEventKey* event) {
    const GdkModifierType mods = modifiers(event);
    const guint key = event->keyval;
    switch (key) {
        case GDK_KEY_Escape:
            close();
            return true;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_space:
        case GDK_KEY_KP_Space: {
            const auto row = cursor_row();
            close();
            if (row && *row < texts().size()) {
                pick(*row);
            }
            return true;
        }
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
        case GDK_KEY_ISO_Left_Tab: {
            // Closed without choosing, and the focus moves on from the picker as it would.
            close();
            const bool back = key == GDK_KEY_ISO_Left_Tab || (mods & GDK_SHIFT_MASK);
            if (auto* toplevel = get_toplevel(); toplevel && toplevel->get_is_toplevel()) {
                // While the list held the pointer the window may not have the keyboard focus
                // back yet, and GTK would then keep the focus on the button it already is on.
                m_button.set_can_focus(false);
                g_signal_emit_by_name(toplevel->gobj(), "move-focus",
                                      back ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD);
                m_button.set_can_focus(true);
            }
            return true;
        }
        case GDK_KEY_F4:
            close();
            return true;
        default:
            break;
    }
    const bool up_or_down =
        key == GDK_KEY_Up || key == GDK_KEY_KP_Up || key == GDK_KEY_Down || key == GDK_KEY_KP_Down;
    if (up_or_down && mods == GDK_MOD1_MASK) {
        close();
        return true;
    }
    if (mods != 0) {
        return true;  // nothing of the window's while its list is open
    }
    const auto& entries = texts();
    const auto at = cursor_row();
    const std::optional<std::size_t> from =
        at && *at < entries.size() ? std::optional<std::size_t>(*at) : std::nullopt;
    std::optional<std::size_t> target;
    if (const auto moved = picker_key(key)) {
        target = key_pick(*moved, from, entries.size(), static_cast<std::size_t>(visible_rows()));
    } else {
        bool is_letter = false;
        target = letter_target(entries, from, key, is_letter);
    }
    if (target) {
        move_cursor_to(static_cast<guint>(*target));
    }
    return true;
}

bool DropDownList::on_popup_button_press(GdkEventButton* event) {
    // Reached by presses the list itself did not take: beside it, or in another window of
    // the program while the list holds the grab.
    int x = 0, y = 0;
    m_popup.get_window()->get_origin(x, y);
    const int w = m_popup.get_allocated_width(), h = m_popup.get_allocated_height();
    const bool inside =
        event->x_root >= x && event->x_root < x + w && event->y_root >= y && event->y_root < y + h;
    if (!inside) {
        close();
        return true;
    }
    return false;
}

bool DropDownList::on_list_button_press(GdkEventButton* event) {
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY &&
        event->window == m_list.get_bin_window()->gobj()) {
        m_press_in_list = true;
    }
    return false;  // the list moves its cursor there
}

bool DropDownList::on_list_button_release(GdkEventButton* event) {
    if (event->button != GDK_BUTTON_PRIMARY || !m_press_in_list) {
        return false;
    }
    m_press_in_list = false;
    if (event->window != m_list.get_bin_window()->gobj()) {
        return false;
    }
    GtkTreePath* path = nullptr;
    if (!gtk_tree_view_get_path_at_pos(m_list.gobj(), static_cast<gint>(event->x),
                                       static_cast<gint>(event->y), &path, nullptr, nullptr,
                                       nullptr)) {
        return false;
    }
    const gint row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    close();
    if (row >= 0 && static_cast<std::size_t>(row) < texts().size()) {
        pick(static_cast<guint>(row));
    }
    return true;
}

// The keyboard focus stays on the button while the list is open, so the button reads as the
// entry the keys are on: a screen reader speaks each as the cursor reaches it.
void DropDownList::on_list_cursor_changed() {
    const auto row = cursor_row();
    if (row && *row < texts().size()) {
        set_accessible_name(m_button, picker_text(texts()[*row]));
    }
}

// The keyboard's place in the open list: a dotted rectangle round the cursor's entry, in its
// text colour, as a list shows its focus, while the window shows where the focus is.
bool DropDownList::on_list_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (!toplevel || !toplevel->get_focus_visible()) {
        return false;
    }
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(m_list.gobj(), &path, nullptr);
    if (!path) {
        return false;
    }
    GdkRectangle row{};
    gtk_tree_view_get_background_area(m_list.gobj(), path, nullptr, &row);
    const bool selected = gtk_tree_selection_path_is_selected(m_list.get_selection()->gobj(), path);
    gtk_tree_path_free(path);
    int x = 0, y = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(m_list.gobj(), row.x, row.y, &x, &y);
    auto style = m_list.get_style_context();
    style->context_save();
    style->set_state(selected ? Gtk::STATE_FLAG_SELECTED : Gtk::STATE_FLAG_NORMAL);
    const Gdk::RGBA colour = style->get_color(style->get_state());
    style->context_restore();
    const double w = m_list.get_allocated_width();
    cr->save();
    cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(),
                        colour.get_alpha());
    draw_dotted_rectangle(cr, x, y, static_cast<int>(w), row.height);
    cr->restore();
    return false;
}

// Shows a row's whole text when the row cuts it.
bool DropDownList::on_list_query_tooltip(int x, int y, bool keyboard,
                                         const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
    GtkTreeModel* model = nullptr;
    GtkTreePath* path = nullptr;
    GtkTreeIter iter;
    gint wx = x, wy = y;
    if (!gtk_tree_view_get_tooltip_context(m_list.gobj(), &wx, &wy, keyboard, &model, &path,
                                           &iter)) {
        return false;
    }
    const gint row = gtk_tree_path_get_indices(path)[0];
    GdkRectangle cell{};
    gtk_tree_view_get_cell_area(m_list.gobj(), path, m_column.gobj(), &cell);
    const auto& entries = texts();
    bool shown = false;
    if (row >= 0 && static_cast<std::size_t>(row) < entries.size()) {
        const std::string text = picker_text(entries[static_cast<std::size_t>(row)]);
        int text_width = 0, text_height = 0;
        m_list.create_pango_layout(text)->get_pixel_size(text_width, text_height);
        int xpad = 0, ypad = 0;
        m_cell.get_padding(xpad, ypad);
        if (!text.empty() && text_width > cell.width - 2 * xpad) {
            GtkWidget* label = gtk_label_new(text.c_str());
            gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
            gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
            gtk_label_set_max_width_chars(GTK_LABEL(label), tooltip_chars);
            gtk_label_set_xalign(GTK_LABEL(label), 0);
            gtk_widget_show(label);
            gtk_tooltip_set_custom(tooltip->gobj(), label);  // takes the new label
            gtk_tree_view_set_tooltip_row(m_list.gobj(), tooltip->gobj(), path);
            shown = true;
        }
    }
    gtk_tree_path_free(path);
    return shown;
}

// Another program took the pointer or the keys: the list goes, as menus go.
bool DropDownList::on_popup_grab_broken(GdkEventGrabBroken*) {
    m_grabbed_seat = nullptr;  // nothing left to let go
    close();
    return true;
}

}  // namespace tradewick::components
