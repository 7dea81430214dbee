// The About window over a real main window, driven with real pointer clicks and key presses
// (xdotool through the XTEST extension) against the real portal server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gdkmm/memorytexture.h>
#include <gdkmm/texture.h>

#include "about_access.h"
#include "build_config.h"
#include "components/skin.h"
#include "core/indicator_tick.h"
#include "harness.h"
#include "window_access.h"
#include "window_fixture.h"

// Last: Xlib's macros must not reach the C++ headers above.
#include <gdk/x11/gdkx.h>
#include <pango/pango.h>

namespace tradewick {
namespace {

using namespace e2e;

constexpr const char* info_page_title = "About Tradewick Market";
constexpr const char* description =
    "This program is an all-in-one solution to your online shopping. Quick hellos go to these "
    "people that have been close to me - Kestrel_Z, Lunette, Ironwisp and Marisol. Thanks a lot!";

// Runs a shell command and gives what it printed.
std::string shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        ::pclose(pipe);
    }
    return out;
}

std::string xid(Gtk::Window& window) {
    return std::to_string(gdk_x11_surface_get_xid(window.get_surface()->gobj()));
}

// `widget`'s rectangle in the coordinates of `ancestor`, in logical pixels.
graphene_rect_t bounds_in(Gtk::Widget& widget, Gtk::Widget& ancestor) {
    graphene_rect_t r;
    if (!gtk_widget_compute_bounds(widget.gobj(), ancestor.gobj(), &r)) {
        ADD_FAILURE() << "widget is not inside its ancestor";
        return GRAPHENE_RECT_INIT(0, 0, 0, 0);
    }
    return r;
}

// A left click in the middle of `widget`, by the pointer, as a user clicks.
void click(Gtk::Window& window, Gtk::Widget& widget) {
    const graphene_rect_t r = bounds_in(widget, window);
    double surface_x = 0, surface_y = 0;  // where the window's own drawing starts on its surface
    gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &surface_x, &surface_y);
    const int x = static_cast<int>(surface_x + r.origin.x + r.size.width / 2);
    const int y = static_cast<int>(surface_y + r.origin.y + r.size.height / 2);
    shell("xdotool mousemove --window " + xid(window) + " " + std::to_string(x) + " " +
          std::to_string(y) + " click 1");
}

// Key presses ("Tab Return", "alt+m") on the keyboard, with `window` holding the X focus.
void press(Gtk::Window& window, const std::string& keys) {
    shell("xdotool windowfocus --sync " + xid(window) + " key " + keys);
}

// A window property as xprop prints it ("_NET_WM_STATE(ATOM) = ...").
std::string x_property(Gtk::Window& window, const std::string& name) {
    return shell("xprop -id " + xid(window) + " " + name);
}

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the X server shows `window`'s client area on the screen.
ScreenRect on_screen(Gtk::Window& window) {
    const std::string info = shell("xwininfo -id " + xid(window));
    auto field = [&](const char* name) {
        std::smatch m;
        const std::regex re(std::string(name) + ":\\s+(-?\\d+)");
        return std::regex_search(info, m, re) ? std::stoi(m[1]) : -1;
    };
    return {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height")};
}

// Watches whether a GObject still exists, without keeping it alive.
class Weak {
  public:
    explicit Weak(Glib::ObjectBase& object) { g_weak_ref_init(&m_ref, object.gobj()); }
    ~Weak() { g_weak_ref_clear(&m_ref); }
    Weak(const Weak&) = delete;
    Weak& operator=(const Weak&) = delete;
    bool alive() {
        GObject* o = static_cast<GObject*>(g_weak_ref_get(&m_ref));
        if (o) {
            g_object_unref(o);
        }
        return o != nullptr;
    }

  private:
    GWeakRef m_ref;
};

// The font a label's attributes ask for: family, size in Pango units, weight.
struct LabelFont {
    std::string family;
    int size = 0;
    int weight = 0;
};

LabelFont font_of(Gtk::Label& label) {
    LabelFont font;
    PangoAttrList* list = gtk_label_get_attributes(label.gobj());
    GSList* attrs = list ? pango_attr_list_get_attributes(list) : nullptr;
    for (GSList* l = attrs; l; l = l->next) {
        auto* attr = static_cast<PangoAttribute*>(l->data);
        if (attr->klass->type == PANGO_ATTR_FAMILY) {
            font.family = reinterpret_cast<PangoAttrString*>(attr)->value;
        } else if (attr->klass->type == PANGO_ATTR_SIZE) {
            font.size = reinterpret_cast<PangoAttrInt*>(attr)->value;
        } else if (attr->klass->type == PANGO_ATTR_WEIGHT) {
            font.weight = reinterpret_cast<PangoAttrInt*>(attr)->value;
        }
    }
    g_slist_free_full(attrs, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
    return font;
}

// The About window over a main window that lives as long as the test. The tests look at the log
// where they mean to.
class AboutWindowTest : public WindowTest {
  protected:
    AboutWindowTest() : WindowTest(LogCheck::in_the_tests) {}

    void SetUp() override {
        m_server = start_portal();
        m_base = m_server->base_url();
        write_program_files(m_dir.path(), "Books\r\nToys\r\n");
        m_window = std::make_unique<MainWindow>(MainWindowSettings{m_base, m_dir.path().string()});
        m_window->present();
        // Maximized and at rest after the start page, so clicks land where the layout says.
        ASSERT_TRUE(spin_until([&] {
            return main().maximized() && main().title() == start_page_title &&
                   !main().timer_enabled();
        })) << "title: "
            << main().title();
    }

    MainWindowTestAccess main() { return MainWindowTestAccess(*m_window); }

    // Clicks the About button and waits until the About window is up and has the focus.
    AboutWindow* open_about() {
        click(*m_window, main().mnuAbout());
        AboutWindow* about = nullptr;
        const bool up = spin_until([&] {
            about = main().about();
            // Mapped, focused and laid out, so clicks and keys land where the layout says.
            return about && about->get_mapped() && about->is_active() &&
                   AboutWindowTestAccess(*about).cmdOK().get_width() > 0;
        });
        EXPECT_TRUE(up) << "the About window did not open";
        return up ? about : nullptr;
    }

    std::string info_address() const { return m_base + "/adv/info.htm"; }

    std::string m_base;  // the portal's address, known still once a test has ended the portal
};

// What every opening shows; `about` has just been opened over `main_window`.
void expect_loaded(AboutWindow& about, MainWindow& main_window) {
    AboutWindowTestAccess a(about);
    MainWindowTestAccess m(main_window);
    EXPECT_TRUE(about.has_css_class(components::skinned_window_class));
    EXPECT_EQ(about.get_title(), "About Tradewick");
    const std::string title = "Tradewick v" + std::to_string(build::version_major) + "." +
                              std::to_string(build::version_minor) + "." +
                              std::to_string(build::version_revision);
    EXPECT_EQ(title, "Tradewick v1.0.0");
    EXPECT_EQ(a.lblTitle().caption(), title);
    EXPECT_EQ(std::string(a.lblTitle().get_text()), title);
    // One carriage return between credit and description; shown as a line break.
    EXPECT_EQ(a.lblDesc().caption(), std::string("Created by Halvern\r") + description);
    EXPECT_EQ(std::string(a.lblDesc().get_text()),
              std::string("Created by Halvern\n") + description);
    EXPECT_EQ(a.lblVersion().caption(), "Copyright \u00A9 2026 Halvern");
    // The very picture object of the main window's logo, not a copy.
    ASSERT_TRUE(m.logo1().get_paintable());
    EXPECT_EQ(a.picLogo().get_paintable().get(), m.logo1().get_paintable().get());
    ASSERT_TRUE(a.picAuthor().get_paintable());
    EXPECT_EQ(a.picAuthor().get_paintable()->get_intrinsic_width(), 160);
    EXPECT_EQ(a.picAuthor().get_paintable()->get_intrinsic_height(), 120);
    for (components::SkinLabel* label : {&a.lblTitle(), &a.lblVersion(), &a.lblDesc()}) {
        SCOPED_TRACE(label->caption());
        EXPECT_TRUE(label->has_css_class(components::skin_label_class));
        const LabelFont font = font_of(*label);
        EXPECT_EQ(font.family, "MS Sans Serif");
        EXPECT_EQ(font.size, static_cast<int>(8.25 * PANGO_SCALE));
        EXPECT_EQ(font.weight, 700);
    }
    // cmdOK has the focus and is the default button.
    EXPECT_EQ(about.get_focus(), &a.cmdOK());
    EXPECT_EQ(about.get_default_widget(), &a.cmdOK());
}

TEST_F(AboutWindowTest, EveryOpeningIsANewWindowLoadedAfresh) {
    AboutWindow* first = open_about();
    ASSERT_TRUE(first);
    {
        SCOPED_TRACE("first opening");
        expect_loaded(*first, *m_window);
    }
    // Spoil the first window: none of it may reach the next one.
    Weak first_alive(*first);
    AboutWindowTestAccess(*first).lblTitle().set_caption("spoilt");
    first->remove_css_class(components::skinned_window_class);
    click(*first, AboutWindowTestAccess(*first).cmdOK());
    // OK closed it and it was destroyed.
    EXPECT_TRUE(spin_until([&] { return !first_alive.alive(); }));
    EXPECT_EQ(main().about(), nullptr);

    AboutWindow* second = open_about();
    ASSERT_TRUE(second);
    SCOPED_TRACE("second opening");
    expect_loaded(*second, *m_window);
    EXPECT_TRUE(m_log.problems().empty()) << m_log.problems().front();
}

TEST_F(AboutWindowTest, MainWindowTakesNoInputWhileItIsOpen) {
    AboutWindow* about = open_about();
    ASSERT_TRUE(about);
    Weak alive(*about);
    // Clicks on the main window's About and Home buttons go nowhere: still one About window,
    // no Home command run.
    click(*m_window, main().mnuAbout());
    click(*m_window, main().cmdHome());
    press(*m_window, "alt+a alt+h");
    // Esc comes after those in the event queue, so once the window has gone they were handled.
    press(*about, "Escape");
    ASSERT_TRUE(spin_until([&] { return main().about() == nullptr; }));
    EXPECT_FALSE(alive.alive());
    EXPECT_EQ(m_window->current_url(), "");

    // The same click reaches Home once the About window has closed.
    click(*m_window, main().cmdHome());
    EXPECT_TRUE(spin_until([&] { return m_window->current_url() == m_base + "/adv/index.htm"; }));
}

TEST_F(AboutWindowTest, KeysCloseItOrRunMoreInfo) {
    struct Case {
        const char* keys;
        bool more_info;
    };
    // Esc is the cancel button and Enter goes to OK, unless More Info has the focus (one Tab
    // away) or is reached by its access key. Closing it any other way ends it like OK.
    const Case cases[] = {
        {"Escape", false}, {"Return", false}, {"KP_Enter", false}, {"Tab Return", true},
        {"alt+m", true},   {"alt+F4", false},  // the window manager's close: ends as OK does
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        main().set_current_url("");
        m_server->clear_log();
        AboutWindow* about = open_about();
        ASSERT_TRUE(about);
        Weak alive(*about);
        press(*about, c.keys);
        ASSERT_TRUE(spin_until([&] { return !alive.alive(); }));
        EXPECT_EQ(main().about(), nullptr);
        if (c.more_info) {
            EXPECT_EQ(m_window->current_url(), info_address());
            EXPECT_TRUE(spin_until([&] { return requested("/adv/info.htm"); }));
            EXPECT_TRUE(spin_until([&] { return main().title() == info_page_title; }));
        } else {
            EXPECT_EQ(m_window->current_url(), "");
        }
    }
}

TEST_F(AboutWindowTest, TabMovesFromOkToMoreInfoAndBack) {
    AboutWindow* about = open_about();
    ASSERT_TRUE(about);
    AboutWindowTestAccess a(*about);
    // The pictures and labels stand in the tab order but take no focus, so Tab goes from
    // button to button.
    std::vector<Gtk::Widget*> order;
    for (Gtk::Widget* child = a.client_area().get_first_child(); child;
         child = child->get_next_sibling()) {
        order.push_back(child);
    }
    EXPECT_EQ(order,
              (std::vector<Gtk::Widget*>{&a.cmdOK(), &a.picLogo(), &a.cmdInfo(), &a.picAuthor(),
                                         &a.lblTitle(), &a.lblVersion(), &a.lblDesc()}));
    EXPECT_EQ(about->get_focus(), &a.cmdOK());
    press(*about, "Tab");
    EXPECT_TRUE(spin_until([&] { return about->get_focus() == &a.cmdInfo(); }));
    press(*about, "Tab");
    EXPECT_TRUE(spin_until([&] { return about->get_focus() == &a.cmdOK(); }));
    press(*about, "shift+Tab");
    EXPECT_TRUE(spin_until([&] { return about->get_focus() == &a.cmdInfo(); }));
}

TEST_F(AboutWindowTest, MoreInfoSendsTheMainViewToTheInfoPageAndCloses) {
    m_server->hold("/adv/info.htm");
    AboutWindow* about = open_about();
    ASSERT_TRUE(about);
    Weak alive(*about);
    AboutWindowTestAccess a(*about);
    // Seen right after the window's own handler: the address is stored, the loading
    // indicator not yet on; the view's BeforeNavigate2 switches it on.
    bool handled = false;
    bool timer_on_after_handler = true;
    std::string url_after_handler;
    a.cmdInfo().signal_clicked().connect(
        [&] {
            handled = true;
            timer_on_after_handler = main().timer_enabled();
            url_after_handler = m_window->current_url();
        },
        true);
    click(*about, a.cmdInfo());
    ASSERT_TRUE(spin_until([&] { return handled; }));
    EXPECT_FALSE(timer_on_after_handler);
    EXPECT_EQ(url_after_handler, info_address());
    EXPECT_TRUE(spin_until([&] { return !alive.alive(); }));
    EXPECT_EQ(main().about(), nullptr);

    EXPECT_TRUE(spin_until([&] { return requested("/adv/info.htm"); }));
    EXPECT_TRUE(main().timer_enabled());
    m_server->release("/adv/info.htm");
    EXPECT_TRUE(spin_until([&] { return main().title() == info_page_title; }))
        << "title: " << main().title();
    EXPECT_TRUE(spin_until([&] { return !main().timer_enabled(); }));
    EXPECT_EQ(main().view().address(), info_address());
    EXPECT_EQ(m_window->current_url(), info_address());
}

TEST_F(AboutWindowTest, MoreInfoClosesEvenWhenThePortalIsGone) {
    m_server.reset();  // the port now refuses connections
    AboutWindow* about = open_about();
    ASSERT_TRUE(about);
    Weak alive(*about);
    click(*about, AboutWindowTestAccess(*about).cmdInfo());
    EXPECT_TRUE(spin_until([&] { return !alive.alive(); }));
    EXPECT_EQ(m_window->current_url(), info_address());
    // The failed load ends like any other: the indicator comes to rest.
    EXPECT_TRUE(spin_until([&] { return !main().timer_enabled() && !main().view().busy(); }));
    EXPECT_EQ(main().logo_tops(), rest_logo_tops);
}

TEST_F(AboutWindowTest, PageGoesOnLoadingWhileItIsOpen) {
    m_server->hold("/adv/advbooks.htm");
    main().cboCat().set_selected(0);  // Books
    ASSERT_TRUE(spin_until([&] { return requested("/adv/advbooks.htm"); }));
    AboutWindow* about = open_about();
    ASSERT_TRUE(about);
    Weak alive(*about);
    // The timer goes on ticking: the logos roll and the title says the page is loading.
    const LogoTops before = main().logo_tops();
    EXPECT_TRUE(spin_until([&] { return main().logo_tops() != before; }));
    EXPECT_EQ(main().title(), reading_page_title);

    m_server->release("/adv/advbooks.htm");
    EXPECT_TRUE(spin_until([&] { return main().title() == "Books - Tradewick Market"; }))
        << "title: " << main().title();
    EXPECT_TRUE(spin_until([&] { return !main().timer_enabled(); }));
    // All of that while the About window stayed open.
    ASSERT_TRUE(alive.alive());
    EXPECT_TRUE(about->get_visible());
    EXPECT_EQ(main().about(), about);
}

TEST_F(AboutWindowTest, ControlsStandAtTheirDesignedRectangles) {
    AboutWindow* about = open_about();
    ASSERT_TRUE(about);
    AboutWindowTestAccess a(*about);
    struct Control {
        const char* name;
        Gtk::Widget* widget;
        TwipsRect rect;
        bool fixed_height;  // labels may grow below their box if the font needs it
    };
    // picLogo: the 97 x 44 logo and 2 px of border on each side.
    const Control controls[] = {
        {"cmdOK", &a.cmdOK(), {106, 945, 1512, 345}, true},
        {"picLogo", &a.picLogo(), {106, 120, 1515, 720}, true},
        {"cmdInfo", &a.cmdInfo(), {106, 1395, 1512, 345}, true},
        {"picAuthor", &a.picAuthor(), {4632, 120, 2460, 1860}, true},
        {"lblTitle", &a.lblTitle(), {1800, 120, 2655, 255}, false},
        {"lblVersion", &a.lblVersion(), {1800, 333, 2655, 255}, false},
        {"lblDesc", &a.lblDesc(), {1800, 551, 2775, 1455}, false},
    };
    auto px = [](float twips) { return static_cast<float>(std::lround(twips / 15)); };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(a.client_area().rect(*c.widget), c.rect);
        const graphene_rect_t r = bounds_in(*c.widget, a.client_area());
        EXPECT_EQ(r.origin.x, px(c.rect.left));
        EXPECT_EQ(r.origin.y, px(c.rect.top));
        EXPECT_EQ(r.size.width, px(c.rect.width));
        if (c.fixed_height) {
            EXPECT_EQ(r.size.height, px(c.rect.height));
        } else {
            EXPECT_GE(r.size.height, px(c.rect.height));
        }
        // Nothing is cut off by the window's edge.
        EXPECT_LE(r.origin.y + r.size.height, 142);
    }
    // Client area of 7170 x 2130 twips, and the window is no bigger.
    EXPECT_EQ(a.client_area().get_width(), 478);
    EXPECT_EQ(a.client_area().get_height(), 142);
    EXPECT_EQ(about->get_width(), 478);
    EXPECT_EQ(about->get_height(), 142);
    const ScreenRect shown = on_screen(*about);
    EXPECT_EQ(shown.width, 478);
    EXPECT_EQ(shown.height, 142);
    EXPECT_TRUE(m_log.problems().empty()) << m_log.problems().front();
}

TEST_F(AboutWindowTest, IsAFixedModalDialogCentredOverTheMainWindow) {
    AboutWindow* about = open_about();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->get_modal());
    EXPECT_EQ(about->get_transient_for(), m_window.get());
    EXPECT_FALSE(about->get_resizable());
    EXPECT_EQ(about->get_icon_name(), "");
    // What the window manager is told: a modal dialog, no task-bar or pager button, min and
    // max size alike; it then offers neither resizing nor maximising.
    EXPECT_NE(x_property(*about, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"),
              std::string::npos);
    const std::string state = x_property(*about, "_NET_WM_STATE");
    EXPECT_NE(state.find("_NET_WM_STATE_MODAL"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << state;
    const std::string hints = x_property(*about, "WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("minimum size: 478 by 142"), std::string::npos) << hints;
    EXPECT_NE(hints.find("maximum size: 478 by 142"), std::string::npos) << hints;
    const std::string actions = x_property(*about, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
    // The main window has no task-bar hint of its own to lose.
    EXPECT_EQ(x_property(*m_window, "_NET_WM_STATE").find("SKIP_TASKBAR"), std::string::npos);

    // Centred over the main window; the window manager's title bar may shift it by its height.
    const ScreenRect main_area = on_screen(*m_window);
    const ScreenRect about_area = on_screen(*about);
    ASSERT_GT(about_area.width, 0);
    EXPECT_NEAR(about_area.x + about_area.width / 2, main_area.x + main_area.width / 2, 2);
    EXPECT_NEAR(about_area.y + about_area.height / 2, main_area.y + main_area.height / 2, 25);
}

TEST_F(AboutWindowTest, LooksFinishedWithTheSkin) {
    AboutWindow* about = open_about();
    ASSERT_TRUE(about);
    AboutWindowTestAccess a(*about);
    // Drawn at least twice, so the styles are in place.
    int frames = 0;
    const guint tick = about->add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
        ++frames;
        return true;
    });
    about->queue_draw();
    ASSERT_TRUE(spin_until([&] { return frames >= 2; }));
    about->remove_tick_callback(tick);
    const Rendering shot = render(*about);
    ASSERT_EQ(shot.width, 478);
    ASSERT_EQ(shot.height, 142);
    if (const char* path = std::getenv("TWK_ABOUT_SCREENSHOT")) {
        const auto pixels = Glib::Bytes::create(shot.rgba.data(), shot.rgba.size());
        Gdk::MemoryTexture::create(shot.width, shot.height, Gdk::MemoryTexture::Format::R8G8B8A8,
                                   pixels, static_cast<gsize>(shot.width) * 4)
            ->save_to_png(path);
    }
    // The window's face in the skin's back colour, between the buttons and the labels.
    EXPECT_TRUE(near_colour(shot.rgb(113, 70), 0x9AB6C2, 8)) << std::hex << shot.rgb(113, 70);
    // Both pictures sit in a sunken frame: dark above and left, light below and right.
    for (Gtk::Picture* pic : {&a.picLogo(), &a.picAuthor()}) {
        const graphene_rect_t r = bounds_in(*pic, *about);
        const int left = static_cast<int>(r.origin.x), top = static_cast<int>(r.origin.y);
        const int right = left + static_cast<int>(r.size.width) - 1;
        const int bottom = top + static_cast<int>(r.size.height) - 1;
        SCOPED_TRACE(std::to_string(left) + "," + std::to_string(top));
        // (x, y) has about the colour `expected`.
        auto expect_at = [&](int x, int y, unsigned expected) {
            EXPECT_TRUE(near_colour(shot.rgb(x, y), expected))
                << std::hex << shot.rgb(x, y) << " at " << std::dec << x << "," << y;
        };
        expect_at(left, top + 10, 0x808080);
        expect_at(left + 10, top, 0x808080);
        expect_at(left + 1, top + 10, 0x404040);
        expect_at(right, bottom - 10, 0xFFFFFF);
        expect_at(right - 10, bottom, 0xFFFFFF);
        expect_at(right - 1, bottom - 10, 0xD4D0C8);
    }
    // Title and notice fit on one line each; the description wraps inside its label's width.
    EXPECT_EQ(a.lblTitle().get_layout()->get_line_count(), 1);
    EXPECT_EQ(a.lblVersion().get_layout()->get_line_count(), 1);
    EXPECT_GE(a.lblDesc().get_layout()->get_line_count(), 3);
    int text_w = 0, text_h = 0;
    a.lblDesc().get_layout()->get_pixel_size(text_w, text_h);
    EXPECT_LE(text_w, a.lblDesc().get_width());
    EXPECT_LE(text_h, a.lblDesc().get_height());
}

TEST_F(AboutWindowTest, FailingLoadGoesToTheDefaultErrorReporting) {
    main().logo1().set_paintable({});  // the logo picture cannot be read
    click(*m_window, main().mnuAbout());
    EXPECT_TRUE(spin_until([&] { return !reported_failures().empty(); }));
    const auto failures = take_reported_failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures.front().find("logo"), std::string::npos) << failures.front();
    EXPECT_EQ(main().about(), nullptr);
}

// Built from a parent, a skin and a logo alone, the window tells its owner of More Info while
// it is still open, and closes only once the owner's handler has returned.
TEST(AboutWindowOverAnyParent, MoreInfoTellsTheOwnerBeforeItCloses) {
    struct Case {
        const char* name;
        bool handler_fails;
    };
    const Case cases[] = {{"handler succeeds", false}, {"handler fails", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gtk::Window parent;
        parent.present();
        const auto skin = components::Skin::from_resource("/org/tradewick/skin/standard.skin");
        const Glib::RefPtr<Gdk::Paintable> logo =
            Gdk::Texture::create_from_resource("/org/tradewick/images/logo.gif");
        AboutWindow about(parent, *skin, logo);
        AboutWindowTestAccess a(about);
        EXPECT_EQ(about.get_transient_for(), &parent);
        EXPECT_TRUE(about.has_css_class(components::skinned_window_class));
        EXPECT_EQ(a.picLogo().get_paintable(), logo);
        about.present();
        ASSERT_TRUE(spin_until([&] { return about.get_mapped(); }));

        int told = 0;
        bool open_when_told = false;
        about.signal_more_info().connect([&] {
            ++told;
            open_when_told = about.get_visible();
            if (c.handler_fails) {
                throw std::runtime_error("the view cannot navigate");
            }
        });
        g_signal_emit_by_name(a.cmdInfo().gobj(), "clicked");  // as a click would
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(open_when_told);
        // A failing handler goes to the default error reporting, and the steps after it do not
        // run: the window stays.
        EXPECT_EQ(about.get_visible(), c.handler_fails);
        const auto failures = take_reported_failures();
        ASSERT_EQ(failures.size(), c.handler_fails ? 1u : 0u);
        if (c.handler_fails) {
            EXPECT_NE(failures.front().find("cannot navigate"), std::string::npos)
                << failures.front();
        }
    }
}

}  // namespace
}  // namespace tradewick
