// What a screen reader is told: the built program with its accessibility bridge on, on an
// accessibility bus of the test's own, its tree and its focus read from outside through AT-SPI
// (a11y_tree.py) as an assistive technology reads them: the header, the windows and the pages.
#include <gtest/gtest.h>
#include <json-glib/json-glib.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "build_config.h"
#include "core/about_text.h"
#include "core/error_page.h"
#include "core/mnemonic.h"
#include "core/page_tools.h"
#include "drivers.h"
#include "harness.h"
#include "program_run.h"

namespace tradewick {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr const char* start_page = "/adv/index.htm";
constexpr const char* start_title = "Tradewick Market - Home";

// One node of the tree as the reader gives it.
struct Node {
    int depth = 0;
    std::string role, name, description;
    std::string text;  // what it reads, where it has text
    std::set<std::string> states;
    std::map<std::string, std::vector<std::string>> relations;
    bool has(const std::string& state) const { return states.count(state) != 0; }
};

std::string member_string(JsonObject* object, const char* name) {
    const char* s = json_object_has_member(object, name)
                        ? json_object_get_string_member(object, name)
                        : nullptr;
    return s ? s : "";
}

// The reader's output as nodes; nothing when it is no list of nodes.
std::optional<std::vector<Node>> parse_tree(const std::string& text) {
    JsonParser* parser = json_parser_new();
    std::optional<std::vector<Node>> nodes;
    if (json_parser_load_from_data(parser, text.c_str(), -1, nullptr) &&
        JSON_NODE_HOLDS_ARRAY(json_parser_get_root(parser))) {
        nodes.emplace();
        JsonArray* rows = json_node_get_array(json_parser_get_root(parser));
        for (guint i = 0; i < json_array_get_length(rows); ++i) {
            JsonObject* row = json_array_get_object_element(rows, i);
            Node n;
            n.depth = static_cast<int>(json_object_get_int_member(row, "depth"));
            n.role = member_string(row, "role");
            n.name = member_string(row, "name");
            n.description = member_string(row, "description");
            n.text = member_string(row, "text");
            JsonArray* states = json_object_get_array_member(row, "states");
            for (guint s = 0; s < json_array_get_length(states); ++s) {
                n.states.insert(json_array_get_string_element(states, s));
            }
            JsonObject* relations = json_object_get_object_member(row, "relations");
            GList* types = json_object_get_members(relations);
            for (GList* t = types; t; t = t->next) {
                const char* type = static_cast<const char*>(t->data);
                JsonArray* targets = json_object_get_array_member(relations, type);
                for (guint k = 0; k < json_array_get_length(targets); ++k) {
                    n.relations[type].push_back(json_array_get_string_element(targets, k));
                }
            }
            g_list_free(types);
            nodes->push_back(std::move(n));
        }
    }
    g_object_unref(parser);
    return nodes;
}

// The nodes below the first node with `role` and `name` (depth greater than its own), that node
// first; empty when there is none.
std::vector<Node> subtree(const std::vector<Node>& tree, const std::string& role,
                          const std::string& name) {
    auto top = std::find_if(tree.begin(), tree.end(),
                            [&](const Node& n) { return n.role == role && n.name == name; });
    if (top == tree.end()) {
        return {};
    }
    auto end =
        std::find_if(top + 1, tree.end(), [&](const Node& n) { return n.depth <= top->depth; });
    return {top, end};
}

const Node* find_node(const std::vector<Node>& tree, const std::string& role,
                      const std::string& name) {
    auto it = std::find_if(tree.begin(), tree.end(),
                           [&](const Node& n) { return n.role == role && n.name == name; });
    return it == tree.end() ? nullptr : &*it;
}

std::string describe(const std::vector<Node>& tree) {
    std::string out;
    for (const Node& n : tree) {
        out += std::string(static_cast<std::size_t>(n.depth) * 2, ' ') + n.role + " \"" + n.name +
               "\"" + (n.description.empty() ? "" : " (" + n.description + ")") + "\n";
    }
    return out;
}

// Names a screen reader must never read out: the toolkit's type names (GTK's fallback for a
// widget without one) and a mnemonic's underscore.
void expect_no_type_names(const std::vector<Node>& tree) {
    static const std::regex type_name("^(Gtk|gtkmm__|Tw|Twips|WebKit|Gdk)[A-Za-z_]+$");
    for (const Node& n : tree) {
        EXPECT_FALSE(std::regex_search(n.name, type_name))
            << n.role << " announced by its type name \"" << n.name << "\"\n"
            << describe(tree);
        if (n.role == "push button") {
            EXPECT_EQ(n.name.find('_'), std::string::npos) << n.name;
        }
    }
}

// A field to type in: GTK 3 reads its entries as "text", the page engine its fields as "entry".
bool is_field(const std::string& role) {
    return role == "entry" || role == "text";
}

// The first field named `name` in `tree`.
const Node* find_field(const std::vector<Node>& tree, const std::string& name) {
    auto it = std::find_if(tree.begin(), tree.end(),
                           [&](const Node& n) { return is_field(n.role) && n.name == name; });
    return it == tree.end() ? nullptr : &*it;
}

// The nodes of `tree` that are not inside a page's document, and not below `skip` either.
std::vector<const Node*> outside_documents(const std::vector<Node>& tree) {
    std::vector<const Node*> out;
    int inside_depth = -1;  // the depth of the document or combo box we are in, if any
    for (const Node& n : tree) {
        if (inside_depth >= 0 && n.depth > inside_depth) {
            continue;
        }
        inside_depth = -1;
        out.push_back(&n);
        if (n.role == "document web" || n.role == "combo box") {
            inside_depth = n.depth;
        }
    }
    return out;
}

// The controls of the header a user can reach with the keyboard, in tree order: the buttons
// and the picker shown in the main window's frame, none of the page's.
std::vector<std::string> header_controls(const std::vector<Node>& tree) {
    std::vector<std::string> names;
    // Held here: the loop's pointers point into it.
    const std::vector<Node> frame = subtree(tree, "frame", start_title);
    for (const Node* n : outside_documents(frame)) {
        // The picker is one control, whether it or the button showing its pick takes the focus.
        const bool picker = n->role == "combo box";
        const bool button = n->role == "push button" || n->role == "toggle button";
        if (n->has("showing") && (picker || (button && n->has("focusable")))) {
            names.push_back(n->name);
        }
    }
    return names;
}

// Where the focus went, as a screen reader hears of it.
struct Focus {
    std::string role, name;
    std::string document;  // the name of the page's document it is in; empty outside pages
    std::string parent_role, parent_name;
    bool view = false;  // the web view itself, with no element of its page focused
    bool in_page() const { return !document.empty(); }
    // The control it is: the picker's button, which shows the pick, is the picker.
    std::string control() const { return parent_role == "combo box" ? parent_name : name; }
    bool operator==(const Focus&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Focus& f) {
    return out << f.role << " \"" << f.name << "\""
               << (f.in_page() ? " in \"" + f.document + "\"" : "");
}

// A session bus with at-spi2-core's accessibility bus on it, the built program on both with
// its accessibility bridge on, and the portal on the program's compiled-in address. The keys
// and clicks are real ones, through the X server.
class Accessibility : public ::testing::Test {
  protected:
    // The portal's folder: the sample portal unless a test names another.
    virtual std::string portal_root() const { return ""; }
    // The category file beside the program.
    virtual std::string categories() const { return "Toys\r\nBooks\r\n"; }

    void SetUp() override {
        TWK_REQUIRE_X();
        ASSERT_TRUE(fs::exists(bus_launcher) && fs::exists(python))
            << "at-spi2-core or python3 is missing: scripts/install-deps.sh installs them";
        m_portal = portal_at_build_address(60s, portal_root());
        if (!m_portal) {
            GTEST_SKIP() << "the program's portal port is taken on this machine";
        }
        m_bus = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork",
                                     "--print-address=1"},
            environment_with({}), m_dir.path() / "bus.txt", m_dir.path() / "bus.err");
        ASSERT_TRUE(m_bus->started());
        ASSERT_TRUE(spin_until(
            [&] {
                return read_text_file(m_dir.path() / "bus.txt").find('\n') != std::string::npos;
            },
            10s))
            << read_text_file(m_dir.path() / "bus.err");
        const std::string address = read_text_file(m_dir.path() / "bus.txt");
        m_address = address.substr(0, address.find('\n'));
        m_launcher = std::make_unique<ChildProcess>(
            std::vector<std::string>{bus_launcher, "--launch-immediately"}, bus_environment({}),
            m_dir.path() / "launcher.txt", m_dir.path() / "launcher.err");
        ASSERT_TRUE(m_launcher->started());
        fs::create_directories(m_dir.path() / "program");
        m_exe = copy_program(m_dir.path() / "program", categories());
    }

    void TearDown() override {
        // What the program said and showed when a check failed, which tells a crashed or
        // ended page engine from a slow one.
        if (HasFailure() && m_program) {
            std::cerr << "The program's errors:\n"
                      << program_errors() << "\nIts tree now:\n"
                      << describe(read_tree()) << "\n";
        }
        m_focus_watch.reset();
        m_program.reset();
        m_launcher.reset();
        m_bus.reset();
    }

    // This process's environment for a program on the test's buses: the accessibility bridge,
    // which the display script switches off for the windowed tests, on again.
    std::vector<std::string> bus_environment(std::map<std::string, std::string> changes) const {
        changes["DBUS_SESSION_BUS_ADDRESS"] = m_address;
        changes["NO_AT_BRIDGE"] = "";
        return environment_with(changes);
    }

    // Starts the program; gives its main window once its title matches `title`.
    std::string start_program(const std::string& title) {
        m_program = std::make_unique<ChildProcess>(std::vector<std::string>{m_exe.string()},
                                                   bus_environment({}), m_dir.path() / "stdout.txt",
                                                   m_dir.path() / "stderr.txt");
        if (!m_program->started()) {
            return "";
        }
        return wait_for_window(title, 30s);
    }

    // The program's tree as read now; empty when the reader failed.
    std::vector<Node> read_tree() {
        const fs::path out = m_dir.path() / "tree.json";
        const fs::path err = m_dir.path() / "reader.err";
        ChildProcess reader({python, reader_script(), std::to_string(m_program->pid())},
                            bus_environment({}), out, err);
        const auto status = reader.exit_status(60s);
        m_reader_errors = read_text_file(err);
        if (status != 0) {
            return {};
        }
        auto tree = parse_tree(read_text_file(out)).value_or(std::vector<Node>{});
        for (const Node& n : tree) {
            if (n.role == "document web") {
                m_documents.insert(n.name);
            }
        }
        return tree;
    }

    // Reads the tree until `ready` holds for it, up to `timeout`; gives the last one read.
    std::vector<Node> read_tree_until(const std::function<bool(const std::vector<Node>&)>& ready,
                                      std::chrono::milliseconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<Node> tree;
        do {
            tree = read_tree();
            if (!tree.empty() && ready(tree)) {
                break;
            }
            spin_for(200ms);  // pacing between readings
        } while (std::chrono::steady_clock::now() < deadline);
        return tree;
    }

    std::vector<Node> read_tree_with(const std::string& role, const std::string& name) {
        return read_tree_until(
            [&](const std::vector<Node>& t) { return find_node(t, role, name); });
    }

    void keys(const std::string& window, const std::string& keys) {
        shell("xdotool windowactivate --sync " + window + " key --delay 50 " + keys);
    }

    // Starts listening to the focus as a screen reader does; every focus change from then on
    // is kept, in order.
    void watch_focus() {
        m_focus_watch = std::make_unique<ChildProcess>(
            std::vector<std::string>{python, reader_script(), "--watch-focus"}, bus_environment({}),
            m_dir.path() / "focus.txt", m_dir.path() / "focus.err");
        ASSERT_TRUE(m_focus_watch->started());
        ASSERT_TRUE(spin_until([&] { return !focus_lines().empty(); }, 30s))
            << read_text_file(m_dir.path() / "focus.err");
        m_focus_seen = 1;  // the watcher's word that it listens
    }

    // The lines the focus watch has printed, whole ones only.
    std::vector<std::string> focus_lines() const {
        const std::string text = read_text_file(m_dir.path() / "focus.txt");
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    // What a test says when `key` moved no focus.
    std::string key_moved_nothing(const std::string& key) const {
        return key + " moved no focus\n" + focus_log();
    }

    // Every focus change seen so far, as the watch printed it.
    std::string focus_log() const { return read_text_file(m_dir.path() / "focus.txt"); }

    // Waits for the focus to come to the node of `role` and `name`, passing by any other.
    std::optional<Focus> focus_on(const std::string& role, const std::string& name) {
        std::optional<Focus> focus;
        do {
            focus = next_focus();
        } while (focus && !(focus->role == role && focus->name == name));
        return focus;
    }

    // The next focus on a control, the view, a page's document or one of its elements since the
    // last one taken (the nodes that hold controls pass by as the focus goes through them);
    // nothing when none came within `timeout`.
    std::optional<Focus> next_focus(std::chrono::milliseconds timeout = 30s) {
        std::optional<Focus> found;
        spin_until(
            [&] {
                const auto lines = focus_lines();
                for (; !found && m_focus_seen < lines.size(); ++m_focus_seen) {
                    JsonParser* parser = json_parser_new();
                    if (json_parser_load_from_data(parser, lines[m_focus_seen].c_str(), -1,
                                                   nullptr)) {
                        JsonObject* o = json_node_get_object(json_parser_get_root(parser));
                        Focus f{member_string(o, "role"), member_string(o, "name"),
                                member_string(o, "document"), member_string(o, "parent_role"),
                                member_string(o, "parent_name")};
                        // The view itself, focused with no element of its page: it holds
                        // the page's document and is named as the document is. (Asking the
                        // view for its document as the focus moves would wait on the page
                        // engine's process.)
                        if (f.role == "filler" && m_documents.count(f.name)) {
                            f.view = true;
                            f.document = f.name;
                        }
                        // The page's own document counts: it has the focus when no element
                        // of the page has.
                        static const std::set<std::string> holders = {
                            "frame", "filler", "panel", "scroll pane", "redundant object"};
                        // The same node again (told once more as its window takes the focus)
                        // is no move.
                        if ((f.view || !holders.count(f.role)) &&
                            !(m_last_focus && f == *m_last_focus)) {
                            found = f;
                        }
                    }
                    g_object_unref(parser);
                }
                return found.has_value();
            },
            timeout);
        if (found) {
            m_last_focus = found;
        }
        return found;
    }

    // Presses `key` in `window` and gives where the focus went.
    std::optional<Focus> focus_after(const std::string& window, const std::string& key) {
        keys(window, key);
        return next_focus();
    }

    // Puts the focus on the node of `role` and `name`, as a screen reader's "move to" does.
    bool grab_focus(const std::string& role, const std::string& name) {
        ChildProcess mover(
            {python, reader_script(), "--grab-focus", std::to_string(m_program->pid()), role, name},
            bus_environment({}), m_dir.path() / "grab.txt", m_dir.path() / "grab.err");
        return mover.exit_status(60s) == 0;
    }

    std::string program_errors() const { return read_text_file(m_dir.path() / "stderr.txt"); }

    static std::string reader_script() {
        return std::string(TRADEWICK_SOURCE_DIR) + "/tests/e2e/a11y_tree.py";
    }

    static constexpr const char* bus_launcher = "/usr/libexec/at-spi-bus-launcher";
    static constexpr const char* python = "/usr/bin/python3";

    TempDir m_dir;
    std::unique_ptr<portal::PortalServer> m_portal;
    std::unique_ptr<ChildProcess> m_bus;
    std::unique_ptr<ChildProcess> m_launcher;
    std::unique_ptr<ChildProcess> m_program;
    std::unique_ptr<ChildProcess> m_focus_watch;
    std::size_t m_focus_seen = 0;
    std::optional<Focus> m_last_focus;
    std::set<std::string> m_documents;  // the names of the pages' documents read so far
    std::string m_address;
    std::string m_reader_errors;
    fs::path m_exe;
};

TEST_F(Accessibility, TheHeaderReadsAsItIsShown) {
    const std::string window = start_program(std::string("^") + start_title + "$");
    ASSERT_FALSE(window.empty()) << program_errors();
    const auto tree = read_tree_with("frame", start_title);
    const auto frame = subtree(tree, "frame", start_title);
    ASSERT_FALSE(frame.empty()) << m_reader_errors << describe(tree);

    // The buttons in tab order, each named by its caption, its access key said after it.
    const char* captions[] = {"&Back", "&Forward", "&Refresh", "&Stop", "&Home", "&About", "Hel&p"};
    std::vector<const Node*> buttons;
    for (const Node* n : outside_documents(frame)) {
        if (n->role == "push button" && n->has("focusable") && n->has("showing")) {
            buttons.push_back(n);
        }
    }
    ASSERT_EQ(buttons.size(), std::size(captions)) << describe(frame);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->name, caption_to_plain_text(captions[i]));
        EXPECT_EQ(buttons[i]->description, caption_to_key_shortcut(captions[i]));
    }
    // Spelled out once, so a caption read wrongly on both sides shows too.
    EXPECT_EQ(buttons.front()->name, "Back");
    EXPECT_EQ(buttons.front()->description, "Alt+B");
    EXPECT_EQ(buttons.back()->name, "Help");
    EXPECT_EQ(buttons.back()->description, "Alt+P");

    const Node* picker = find_node(frame, "combo box", "Select Category");
    ASSERT_TRUE(picker) << describe(frame);
    EXPECT_EQ(picker->relations.at("labelled by"), std::vector<std::string>{"Select Category"});
    EXPECT_EQ(picker->description, "Shopping category");
    EXPECT_TRUE(find_node(frame, "label", "Select Category"));
    // The logos are decoration, kept out of what is read; nothing is read by its type's name.
    const auto header = outside_documents(frame);
    EXPECT_EQ(std::count_if(header.begin(), header.end(),
                            [](const Node* n) { return n->role == "image"; }),
              0)
        << describe(frame);
    expect_no_type_names(tree);

    // The picked entry is read from the picker: picked with the keys, Alt+C then Down.
    const auto reads = [](const std::vector<Node>& combo, const std::string& text) {
        return std::any_of(combo.begin() + 1, combo.end(),
                           [&](const Node& n) { return n.name == text || n.text == text; });
    };
    keys(window, "alt+c Down");
    // The picker, or the button it shows its pick on, has the focus.
    const auto focused = [](const std::vector<Node>& combo) {
        return std::any_of(combo.begin(), combo.end(),
                           [](const Node& n) { return n.has("focused"); });
    };
    const auto picked = read_tree_until([&](const std::vector<Node>& t) {
        const auto combo = subtree(t, "combo box", "Select Category");
        return !combo.empty() && reads(combo, "Toys") && focused(combo);
    });
    const auto combo = subtree(picked, "combo box", "Select Category");
    ASSERT_FALSE(combo.empty()) << describe(picked);
    EXPECT_TRUE(reads(combo, "Toys")) << describe(combo);
    EXPECT_FALSE(reads(combo, "Books")) << describe(combo);
    EXPECT_TRUE(focused(combo)) << describe(combo);
}

TEST_F(Accessibility, TheWindowIsNamedByItsTitleWhileAPageLoadsAndAfter) {
    m_portal->hold(start_page);
    const std::string window = start_program("^Reading page\\.\\.\\.$");
    ASSERT_FALSE(window.empty()) << program_errors();
    auto tree = read_tree_with("frame", "Reading page...");
    ASSERT_TRUE(find_node(tree, "frame", "Reading page...")) << m_reader_errors << describe(tree);
    expect_no_type_names(tree);

    m_portal->release(start_page);
    tree = read_tree_until([](const std::vector<Node>& t) {
        return find_node(t, "frame", start_title) && find_node(t, "document web", start_title);
    });
    EXPECT_TRUE(find_node(tree, "frame", start_title)) << describe(tree);
    EXPECT_TRUE(find_node(tree, "document web", start_title)) << describe(tree);
    EXPECT_FALSE(find_node(tree, "frame", "Reading page..."));
}

TEST_F(Accessibility, TheStartPageIsReadAsADocumentWithItsLinksAndHeadings) {
    const std::string window = start_program(std::string("^") + start_title + "$");
    ASSERT_FALSE(window.empty()) << program_errors();
    const auto tree = read_tree_with("document web", start_title);
    // The page inside the main window, named by the page.
    const auto frame = subtree(tree, "frame", start_title);
    const auto page = subtree(frame, "document web", start_title);
    ASSERT_FALSE(page.empty()) << m_reader_errors << describe(tree);
    for (const char* link : {"Tradewick Market", "Home", "Books", "Garden Tools", "Gifts",
                             "About us", "About Tradewick Market"}) {
        EXPECT_TRUE(find_node(page, "link", link)) << link << "\n" << describe(page);
    }
    for (const char* heading : {"Welcome to Tradewick Market", "Shop by category",
                                "This week's offers", "Questions shoppers ask"}) {
        EXPECT_TRUE(find_node(page, "heading", heading)) << heading << "\n" << describe(page);
    }
    // The category bar is a landmark named as the page names it.
    EXPECT_TRUE(std::any_of(page.begin(), page.end(), [](const Node& n) {
        return n.name == "Categories" && n.role != "link";
    })) << describe(page);
    // Its words are there to read, not only its names.
    EXPECT_TRUE(std::any_of(page.begin(), page.end(), [](const Node& n) {
        return n.text.find("Delivery is free on orders over $ 40") != std::string::npos;
    })) << describe(page);
    expect_no_type_names(tree);
}

TEST_F(Accessibility, AfterACategoryPickTheNewPageIsRead) {
    const std::string window = start_program(std::string("^") + start_title + "$");
    ASSERT_FALSE(window.empty()) << program_errors();
    ASSERT_TRUE(find_node(read_tree_with("document web", start_title), "document web", start_title))
        << m_reader_errors;
    keys(window, "alt+c Down");  // Toys
    constexpr const char* toys = "Toys - Tradewick Market";
    // The window takes the page's name a moment after the page is there to read.
    const auto tree = read_tree_until([&](const std::vector<Node>& t) {
        return find_node(t, "document web", toys) && find_node(t, "frame", toys);
    });
    const auto page = subtree(tree, "document web", toys);
    ASSERT_FALSE(page.empty()) << describe(tree);
    EXPECT_TRUE(find_node(page, "heading", "Toys")) << describe(page);
    EXPECT_TRUE(find_node(page, "link", "Books")) << describe(page);
    // The start page has gone from what is read.
    EXPECT_FALSE(find_node(tree, "document web", start_title)) << describe(tree);
    EXPECT_TRUE(find_node(tree, "frame", toys));
}

TEST_F(Accessibility, TheAboutWindowIsADialogWithItsTextsAndOkFocused) {
    const std::string window = start_program(std::string("^") + start_title + "$");
    ASSERT_FALSE(window.empty()) << program_errors();
    keys(window, "alt+a");
    const std::string title = about_caption(build::app_title);
    const auto tree = read_tree_with("dialog", title);
    const auto dialog = subtree(tree, "dialog", title);
    ASSERT_FALSE(dialog.empty()) << m_reader_errors << describe(tree);
    EXPECT_TRUE(dialog.front().has("modal"));

    const Node* ok = find_node(dialog, "push button", "OK");
    ASSERT_TRUE(ok) << describe(dialog);
    EXPECT_TRUE(ok->has("focused"));
    const Node* info = find_node(dialog, "push button", "More Info...");
    ASSERT_TRUE(info) << describe(dialog);
    EXPECT_EQ(info->description, "Alt+M");
    // The label shows the caption's carriage returns as line breaks.
    const std::string description =
        std::regex_replace(about_description_text(), std::regex("\r\n?"), "\n");
    const std::string texts[] = {
        about_title_text({build::version_major, build::version_minor, build::version_revision}),
        description};
    for (const std::string& text : texts) {
        EXPECT_TRUE(find_node(dialog, "label", text)) << text << "\n" << describe(dialog);
    }
    EXPECT_TRUE(find_node(dialog, "image", build::app_title)) << describe(dialog);
    expect_no_type_names(tree);

    // Enter goes to OK, which closes the dialog.
    shell("xdotool key Return");
    const auto after =
        read_tree_until([&](const std::vector<Node>& t) { return !find_node(t, "dialog", title); });
    EXPECT_FALSE(find_node(after, "dialog", title)) << describe(after);
}

TEST_F(Accessibility, OurPageForAFailedLoadIsReadAsADocumentWithItsWords) {
    const std::string window = start_program(std::string("^") + start_title + "$");
    ASSERT_FALSE(window.empty()) << program_errors();
    m_portal.reset();  // nothing answers on the portal's address any more
    keys(window, "F5");
    PageFailure failure;
    failure.problem = LoadProblem::unreachable;
    const std::string headline = failure_headline(failure);
    // The window takes the page's name a moment after the page is there to read: the tree is
    // read until both have come, and the page's last element with them.
    const auto tree = read_tree_until([&](const std::vector<Node>& t) {
        return find_node(t, "frame", headline) &&
               find_node(subtree(t, "document web", headline), "link", "Retry");
    });
    const auto page = subtree(tree, "document web", headline);
    ASSERT_FALSE(page.empty()) << m_reader_errors << describe(tree);
    EXPECT_TRUE(find_node(tree, "frame", headline)) << describe(tree);
    // The page's words: headline, address, what it means, the engine's reason, and the way on.
    EXPECT_TRUE(find_node(page, "heading", headline)) << describe(page);
    const auto reads = [&](const std::string& words) {
        return std::any_of(page.begin(), page.end(),
                           [&](const Node& n) { return n.text.find(words) != std::string::npos; });
    };
    EXPECT_TRUE(reads("Address: ")) << describe(page);
    EXPECT_TRUE(reads(start_page)) << describe(page);
    EXPECT_TRUE(reads("Reason: ")) << describe(page);
    EXPECT_TRUE(find_node(page, "link", "Retry")) << describe(page);
    expect_no_type_names(tree);
}

// Tab and Shift+Tab walk every control of the header both ways and go on into the page and out
// of it again; the focus is followed as a screen reader follows it.
TEST_F(Accessibility, TabWalksTheHeaderBothWaysIntoAndOutOfThePage) {
    const std::string window = start_program(std::string("^") + start_title + "$");
    ASSERT_FALSE(window.empty()) << program_errors();
    const auto tree = read_tree_with("document web", start_title);
    const std::vector<std::string> controls = header_controls(tree);
    ASSERT_EQ(controls.size(), 8u) << describe(tree);  // seven buttons and the picker
    const std::set<std::string> header(controls.begin(), controls.end());
    ASSERT_EQ(header.size(), controls.size()) << "two controls read alike\n" << describe(tree);
    watch_focus();
    shell("xdotool windowactivate --sync " + window);
    // From a control the window does not start on, so that moving there is a change of focus.
    ASSERT_TRUE(grab_focus("push button", "Home")) << describe(tree);
    auto focus = focus_on("push button", "Home");
    ASSERT_TRUE(focus) << focus_log();

    // Shift+Tab walks the header backwards, every control it passes one of the header's, and
    // leaves it for the page.
    const auto walk = [&](const std::string& key, std::vector<std::string>& passed) {
        for (std::size_t i = 0; i <= controls.size(); ++i) {
            focus = focus_after(window, key);
            if (!focus || focus->in_page()) {
                return;
            }
            EXPECT_TRUE(header.count(focus->control())) << *focus;
            passed.push_back(focus->control());
        }
    };
    std::vector<std::string> before_home;
    walk("shift+Tab", before_home);
    ASSERT_TRUE(focus) << key_moved_nothing("Shift+Tab");
    ASSERT_TRUE(focus->in_page()) << "Shift+Tab stayed in the header\n" << focus_log();
    EXPECT_EQ(focus->document, start_title);

    // Tab from the header's first control walks it through every control once, to its last,
    // then into the page.
    const std::string first = before_home.empty() ? "Home" : before_home.back();
    const Node* first_node = nullptr;
    const std::vector<Node> frame = subtree(tree, "frame", start_title);  // first_node is in it
    for (const Node* n : outside_documents(frame)) {
        if (n->name == first && n->role != "label") {
            first_node = n;
        }
    }
    ASSERT_TRUE(first_node);
    if (first_node->role == "combo box") {
        ASSERT_TRUE(grab_focus("toggle button", subtree(tree, "combo box", first)[1].name));
    } else {
        ASSERT_TRUE(grab_focus(first_node->role, first));
    }
    do {
        focus = next_focus();
    } while (focus && focus->control() != first);
    ASSERT_TRUE(focus) << focus_log();
    std::vector<std::string> forward{first};
    walk("Tab", forward);
    ASSERT_TRUE(focus) << key_moved_nothing("Tab");
    ASSERT_TRUE(focus->in_page()) << "Tab stayed in the header\n" << focus_log();
    EXPECT_EQ(focus->document, start_title);
    EXPECT_EQ(forward.size(), controls.size());
    EXPECT_EQ(std::set<std::string>(forward.begin(), forward.end()), header);
    // What Shift+Tab walked from Home is the controls before it, backwards.
    const auto home = std::find(forward.begin(), forward.end(), "Home");
    ASSERT_NE(home, forward.end());
    EXPECT_EQ(before_home,
              std::vector<std::string>(std::make_reverse_iterator(home), forward.rend()));

    // Tab from the header's last control lands on the page's first link, the banner's, and
    // the page tells it so.
    const auto on_link = read_tree_until([](const std::vector<Node>& t) {
        const auto page = subtree(t, "document web", start_title);  // `link` points into it
        const Node* link = find_node(page, "link", "Tradewick Market");
        return link && link->has("focused");
    });
    const auto page = subtree(on_link, "document web", start_title);  // `link` points into it
    const Node* link = find_node(page, "link", "Tradewick Market");
    ASSERT_TRUE(link) << describe(on_link);
    EXPECT_TRUE(link->has("focused")) << "the page's first link has not the focus\n" << focus_log();

    // Shift+Tab from there comes back to the header's last control, and walks the header
    // backwards through every control, out of it into the page.
    focus = focus_after(window, "shift+Tab");
    ASSERT_TRUE(focus) << key_moved_nothing("Shift+Tab");
    EXPECT_EQ(focus->control(), forward.back()) << *focus;
    std::vector<std::string> backward{focus->control()};
    walk("shift+Tab", backward);
    ASSERT_TRUE(focus) << key_moved_nothing("Shift+Tab");
    EXPECT_TRUE(focus->in_page()) << *focus;
    EXPECT_EQ(backward, std::vector<std::string>(forward.rbegin(), forward.rend()));
}

// F6 moves the focus from the header to the page and back, as browsers move it between their
// bar and the page.
TEST_F(Accessibility, F6MovesTheFocusBetweenTheHeaderAndThePage) {
    const std::string window = start_program(std::string("^") + start_title + "$");
    ASSERT_FALSE(window.empty()) << program_errors();
    const auto tree = read_tree_with("document web", start_title);
    const std::vector<std::string> controls = header_controls(tree);
    const std::set<std::string> header(controls.begin(), controls.end());
    watch_focus();
    shell("xdotool windowactivate --sync " + window);
    ASSERT_TRUE(grab_focus("push button", "Home")) << describe(tree);
    auto focus = focus_on("push button", "Home");
    ASSERT_TRUE(focus) << focus_log();

    focus = focus_after(window, "F6");
    ASSERT_TRUE(focus) << "F6 moved no focus\n" << focus_log();
    EXPECT_EQ(focus->document, start_title) << *focus;
    focus = focus_after(window, "F6");
    ASSERT_TRUE(focus) << "F6 moved no focus\n" << focus_log();
    EXPECT_FALSE(focus->in_page()) << *focus;
    EXPECT_TRUE(header.count(focus->control())) << *focus;
    focus = focus_after(window, "F6");
    ASSERT_TRUE(focus) << "F6 moved no focus\n" << focus_log();
    EXPECT_EQ(focus->document, start_title) << *focus;
}

TEST_F(Accessibility, TheFindBarIsRead) {
    const std::string window = start_program(std::string("^") + start_title + "$");
    ASSERT_FALSE(window.empty()) << program_errors();
    keys(window, "ctrl+f");
    const auto is_bar = [](const Node& n) {
        return n.name == "Find in page" && !is_field(n.role) && n.has("showing");
    };
    auto tree = read_tree_until([&](const std::vector<Node>& t) {
        const Node* entry = find_field(t, "Find in page");
        return std::any_of(t.begin(), t.end(), is_bar) && entry && entry->has("focused");
    });
    const auto bar_node = std::find_if(tree.begin(), tree.end(), is_bar);
    ASSERT_NE(bar_node, tree.end()) << m_reader_errors << describe(tree);
    const std::string bar_role = bar_node->role;  // `tree` is read again below
    const auto bar = subtree(tree, bar_node->role, bar_node->name);
    const Node* entry = find_field(bar, "Find in page");
    ASSERT_TRUE(entry) << describe(bar);
    EXPECT_TRUE(entry->has("focused"));
    for (const char* button : {"Previous", "Next", "Close"}) {
        EXPECT_TRUE(find_node(bar, "push button", button)) << button << "\n" << describe(bar);
    }
    expect_no_type_names(tree);

    // The count is read once there is one.
    shell("xdotool type --delay 50 zqxj");
    const std::string none = match_count_text(matches_found(0), true);
    tree = read_tree_with("label", none);
    EXPECT_TRUE(find_node(subtree(tree, bar_role, "Find in page"), "label", none))
        << describe(tree);
    expect_no_type_names(tree);
}

// On the test pages: a page that is one link for a program nobody has, and a form.
class AccessibilityOnTestPages : public Accessibility {
  protected:
    std::string portal_root() const override { return TRADEWICK_SOURCE_DIR "/tests/e2e/pages"; }
    std::string categories() const override { return "NoHandler\r\nForm\r\n"; }
};

TEST_F(AccessibilityOnTestPages, TheNoticeIsAnnouncedWithItsMessage) {
    const std::string window = start_program("^Shopper Home$");
    ASSERT_FALSE(window.empty()) << program_errors();
    keys(window, "alt+c Down");
    ASSERT_FALSE(wait_for_window("^Nobody home$", 30s).empty()) << program_errors();
    // The page is all link: a click anywhere on the view follows it.
    shell("xdotool mousemove --window " + window + " 400 400 click 1");
    const std::string message = no_handler_notice("x-tradewick-nobody");
    const auto tree = read_tree_until([&](const std::vector<Node>& t) {
        return std::any_of(t.begin(), t.end(), [&](const Node& n) { return n.name == message; });
    });
    const auto notice = std::find_if(tree.begin(), tree.end(), [&](const Node& n) {
        return n.name == message && n.role != "label";
    });
    ASSERT_NE(notice, tree.end()) << m_reader_errors << describe(tree);
    EXPECT_EQ(notice->role, "alert") << describe(tree);
    expect_no_type_names(tree);
}

TEST_F(AccessibilityOnTestPages, AFormFieldReadsWithItsLabel) {
    const std::string window = start_program("^Shopper Home$");
    ASSERT_FALSE(window.empty()) << program_errors();
    keys(window, "alt+c Down Down");  // Form
    ASSERT_FALSE(wait_for_window("^Newsletter$", 30s).empty()) << program_errors();
    const auto tree = read_tree_with("document web", "Newsletter");
    const auto page = subtree(tree, "document web", "Newsletter");
    ASSERT_FALSE(page.empty()) << m_reader_errors << describe(tree);
    const Node* field = find_field(page, "E-mail address");
    ASSERT_TRUE(field) << describe(page);
    EXPECT_TRUE(field->has("editable")) << describe(page);
    EXPECT_TRUE(find_node(page, "push button", "Sign up")) << describe(page);

    // Moved to, it has the focus, still read by its label.
    shell("xdotool windowactivate --sync " + window);
    ASSERT_TRUE(grab_focus(field->role, "E-mail address"));
    const auto focused = read_tree_until([](const std::vector<Node>& t) {
        const auto page = subtree(t, "document web", "Newsletter");  // f points into it
        const Node* f = find_field(page, "E-mail address");
        return f && f->has("focused");
    });
    const auto focused_page = subtree(focused, "document web", "Newsletter");  // `now` is in it
    const Node* now = find_field(focused_page, "E-mail address");
    ASSERT_TRUE(now) << describe(focused);
    EXPECT_TRUE(now->has("focused")) << describe(subtree(focused, "document web", "Newsletter"));
}

}  // namespace
}  // namespace tradewick
