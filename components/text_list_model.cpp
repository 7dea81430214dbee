/*
 * Serves a vector of strings as a GListModel, building the GtkStringObject for a position when it
 * is first requested. Two vectors run in parallel, the strings and the objects made from them, and
 * set_texts replaces both before it announces the change. GTK reads through the interface
 * functions, while C++ callers reach the same struct through the Gio wrapper.
 */
#include "components/text_list_model.h"

#include <gtk/gtk.h>

#include <new>
#include <utility>

// A small GObject of our own: gtkmm 4.8 has no C++ way to implement GListModel.
struct TwTextList {
    // Must stay the first field: GObject casts rely on the instance starting with its parent.
    GObject parent;
    // Held by pointer because GObject allocates the instance as raw memory and runs no C++
    // constructors; init creates both vectors and finalize deletes them.
    std::vector<std::string>* texts;
    std::vector<GtkStringObject*>* items;  // made on first use, null until then
    tradewick::components::ShowText show;
};

struct TwTextListClass {
    GObjectClass parent_class;
};

namespace {

GType tw_text_list_get_type();
#define TW_TEXT_LIST(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), tw_text_list_get_type(), TwTextList))
#define TW_IS_TEXT_LIST(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), tw_text_list_get_type()))

GType item_type(GListModel*) {
    return GTK_TYPE_STRING_OBJECT;
}

guint n_items(GListModel* model) {
    return static_cast<guint>(TW_TEXT_LIST(model)->texts->size());
}

gpointer get_item(GListModel* model, guint position) {
    auto* self = TW_TEXT_LIST(model);
    if (position >= self->texts->size()) {
        return nullptr;
    }
    // A reference into the vector, so the assignment below also fills the cache.
    GtkStringObject*& item = (*self->items)[position];
    if (!item) {
        const std::string& text = (*self->texts)[position];
        // The string returned by show lives until this statement ends, long enough for GTK to copy
        // it.
        item = gtk_string_object_new(self->show ? self->show(text).c_str() : text.c_str());
    }
    // The caller receives a reference of its own; the cached one stays until drop_items.
    return g_object_ref(item);
}

void list_model_init(GListModelInterface* iface) {
    iface->get_item_type = item_type;
    iface->get_n_items = n_items;
    iface->get_item = get_item;
}

G_DEFINE_TYPE_WITH_CODE(TwTextList, tw_text_list, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, list_model_init))

void drop_items(TwTextList* self) {
    for (GtkStringObject* item : *self->items) {
        if (item) {
            g_object_unref(item);
        }
    }
    self->items->clear();
}

void tw_text_list_finalize(GObject* object) {
    auto* self = TW_TEXT_LIST(object);
    drop_items(self);
    delete self->items;
    delete self->texts;
    G_OBJECT_CLASS(tw_text_list_parent_class)->finalize(object);
}

void tw_text_list_class_init(TwTextListClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = tw_text_list_finalize;
}

void tw_text_list_init(TwTextList* self) {
    self->texts = new std::vector<std::string>();
    self->items = new std::vector<GtkStringObject*>();
}

}  // namespace

namespace tradewick::components {

Glib::RefPtr<Gio::ListModel> make_text_list_model(ShowText show) {
    auto* model = static_cast<TwTextList*>(g_object_new(tw_text_list_get_type(), nullptr));
    model->show = show;
    return Glib::wrap(G_LIST_MODEL(model));  // takes our reference
}

void set_texts(const Glib::RefPtr<Gio::ListModel>& model, std::vector<std::string> texts) {
    if (!model || !TW_IS_TEXT_LIST(model->gobj())) {
        return;
    }
    auto* self = TW_TEXT_LIST(model->gobj());
    // Counted before the move, since the notification needs the old length.
    const auto removed = static_cast<guint>(self->texts->size());
    drop_items(self);
    *self->texts = std::move(texts);
    self->items->assign(self->texts->size(), nullptr);
    const auto added = static_cast<guint>(self->texts->size());
    // Sent only once both vectors agree, because handlers may read the model during the signal.
    // Replacing 3 texts with 5 reports position 0, 3 removed, 5 added; empty to empty reports
    // nothing.
    if (removed != 0 || added != 0) {
        g_list_model_items_changed(model->gobj(), 0, removed, added);
    }
}

const std::vector<std::string>& texts(const Glib::RefPtr<Gio::ListModel>& model) {
    static const std::vector<std::string> no_texts;
    if (!model || !TW_IS_TEXT_LIST(model->gobj())) {
        return no_texts;
    }
    return *TW_TEXT_LIST(model->gobj())->texts;
}

}  // namespace tradewick::components
