// A list model over a vector of texts, for pickers that may hold very many entries.
#pragma once

#include <giomm/listmodel.h>

#include <string>
#include <string_view>
#include <vector>

namespace tradewick::components {

/// How an item shows its text; null shows the text as it is.
using ShowText = std::string (*)(std::string_view text);

/// Makes an empty read-only list model whose items are GtkStringObjects (what Gtk::DropDown
/// shows without a factory of its own), each holding `show` of its text.
/// - Items are made the first time they are asked for and kept: a list of 100,000 texts
///   costs no 100,000 objects up front, and the same position always gives the same item.
Glib::RefPtr<Gio::ListModel> make_text_list_model(ShowText show = nullptr);

/// Replaces every text of a model from make_text_list_model, with one items-changed
/// notification for the whole list. Does nothing to any other model.
void set_texts(const Glib::RefPtr<Gio::ListModel>& model, std::vector<std::string> texts);

/// The texts of a model from make_text_list_model, as given to set_texts; empty for any
/// other model.
const std::vector<std::string>& texts(const Glib::RefPtr<Gio::ListModel>& model);

}  // namespace tradewick::components
