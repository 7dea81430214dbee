// The context menu over a link offers only entries that work: a new window and a download
// where the window lets the view open and save them, neither in a bare view.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "shopper_fixture.h"

namespace tradewick {
namespace {

using namespace e2e;

// The labels of the entries of the context menu shown over `view`, its submenus' included: the
// engine shows it as a popover over the view or as a menu of its own window.
std::vector<std::string> menu_labels(Gtk::Widget& view) {
    std::vector<std::string> labels;
    auto read = [&](GtkWidget* item) {
        if (GTK_IS_MODEL_BUTTON(item)) {
            char* text = nullptr;
            g_object_get(item, "text", &text, nullptr);
            if (text && *text) {
                labels.emplace_back(text);
            }
            g_free(text);
        } else if (GTK_IS_MENU_ITEM(item)) {
            if (const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item)); text && *text) {
                labels.emplace_back(text);
            }
        }
    };
    std::function<void(GtkWidget*)> walk_menu = [&](GtkWidget* menu) {
        for_each_descendant(menu, [&](GtkWidget* item) {
            read(item);
            if (GTK_IS_MENU_ITEM(item)) {
                if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
                    walk_menu(sub);
                }
            }
        });
    };
    GtkWidget* top = gtk_widget_get_toplevel(view.gobj());
    for_each_descendant(top, [&](GtkWidget* w) {
        if (GTK_IS_POPOVER(w) && gtk_widget_get_mapped(w) &&
            gtk_popover_get_relative_to(GTK_POPOVER(w)) == view.gobj()) {
            for_each_descendant(w, read);
        }
    });
    for (GList* l = gtk_menu_get_for_attach_widget(view.gobj()); l; l = l->next) {
        if (gtk_widget_get_mapped(GTK_WIDGET(l->data))) {
            walk_menu(GTK_WIDGET(l->data));
        }
    }
    return labels;
}

bool has_label(const std::vector<std::string>& labels, const std::string& part) {
    return std::any_of(labels.begin(), labels.end(), [&](const std::string& l) {
        std::string plain;
        for (char ch : l) {
            if (ch != '_') {
                plain += ch;
            }
        }
        return plain.find(part) != std::string::npos;
    });
}

// The labels of the context menu over a link, opened with a real right click.
std::vector<std::string> link_menu(Gtk::Widget& view) {
    std::vector<std::string> labels;
    mouse_at(view, view.get_width() / 2.0, view.get_height() / 2.0, {"click", "3"});
    EXPECT_TRUE(spin_until([&] {
        labels = menu_labels(view);
        return !labels.empty();
    }));
    EXPECT_EQ(run_program({"xdotool", "key", "Escape"}), 0);
    EXPECT_TRUE(spin_until([&] { return menu_labels(view).empty(); }));
    return labels;
}

std::string joined(const std::vector<std::string>& labels) {
    std::string all;
    for (const auto& l : labels) {
        all += l + " | ";
    }
    return all;
}

TEST_F(ShopperTest, ContextMenuOffersOnlyEntriesThatWork) {
    // In the main window a new window opens a popup and a download asks where to save.
    auto access = open("Blank\r\n");
    show_page(access, 0, "Blank Opener");
    const auto labels = link_menu(access.view_widget());
    SCOPED_TRACE(joined(labels));
    EXPECT_TRUE(has_label(labels, "Open Link in New Window"));
    EXPECT_TRUE(has_label(labels, "Download Linked File"));
    EXPECT_TRUE(has_label(labels, "Copy Link"));
    EXPECT_FALSE(has_label(labels, "Inspect"));

    // A view no one lets open windows or save files offers neither.
    Gtk::Window window;
    window.set_default_size(500, 400);
    components::WebView bare;
    window.add(bare.widget());
    window.show_all();
    bare.navigate(url("/adv/advblank.htm"));
    ASSERT_TRUE(spin_until([&] {
        return window.get_mapped() && !bare.busy() && bare.location_name() == "Blank Opener";
    }));
    // Drawn, and the page laid out, so the click finds the link.
    ASSERT_TRUE(wait_for_frames(window));
    ASSERT_TRUE(page_round_trip(bare.widget()));
    const auto bare_labels = link_menu(bare.widget());
    SCOPED_TRACE(joined(bare_labels));
    EXPECT_FALSE(has_label(bare_labels, "Open Link in New Window"));
    EXPECT_FALSE(has_label(bare_labels, "Download Linked File"));
    EXPECT_TRUE(has_label(bare_labels, "Copy Link"));
    window.remove();
}

}  // namespace
}  // namespace tradewick
