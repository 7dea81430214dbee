// The About window over a real main window against the real portal server, driven by real
// pointer clicks and key presses (xdotool through the XTEST extension) and from inside.
#include <gtest/gtest.h>

#include <gdkmm/pixbuf.h>
#include <pango/pango.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "about_access.h"
#include "build_config.h"
#include "components/skin.h"
#include "core/indicator_tick.h"
#include "drivers.h"
#include "harness.h"
#include "program_run.h"
#include "window_access.h"
#include "window_fixture.h"
#include "x_input.h"
#include "x_screen.h"

namespace tradewick {
namespace {

using namespace e2e;

constexpr const char* info_page_title = "About Tradewick Market";
constexpr const char* description =
    "This program is an all-in-one solution to your online shopping. Quick hellos go to these "
    "people that have been close to me - Kestrel_Z, Lunette, Ironwisp and Marisol. Thanks a lot!";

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

bool has_class(Gtk::Widget& widget, const char* name) {
    return widget.get_style_context()->has_class(name);
}

// The About window over a main window that lives as long as the test, driven as the test's
// parameter says. The tests look at the log where they mean to.
class AboutWindowTest : public WindowTest, public testing::WithParamInterface<Driver> {
  protected:
    AboutWindowTest() : WindowTest(LogCheck::in_the_tests) {}

    void SetUp() override {
        TWK_SKIP_UNLESS_AVAILABLE(GetParam());
        m_server = start_portal();
        m_base = m_server->base_url();
        write_program_files(m_dir.path(), "Books\r\nToys\r\n");
        m_window = std::make_unique<MainWindow>(MainWindowSettings{m_base, m_dir.path().string()});
        m_window->present();
        // Mapped and at rest after the start page, so clicks land where the layout says.
        ASSERT_TRUE(spin_until([&] {
            return m_window->get_mapped() && main().title() == start_page_title &&
                   !main().timer_enabled();
        })) << "title: "
            << main().title();
        if (driver() == Driver::x_input) {
            // Drawn maximized, so clicks land where the layout says.
            ASSERT_TRUE(spin_until([&] { return main().maximized(); }));
            ASSERT_TRUE(wait_for_frames(*m_window));
        }
    }

    Driver driver() const { return GetParam(); }
    MainWindowTestAccess main() { return MainWindowTestAccess(*m_window); }

    // Presses the About button and waits until the About window is up and has the focus.
    AboutWindow* open_about() {
        press(driver(), *m_window, main().mnuAbout());
        AboutWindow* about = nullptr;
        const bool up = spin_until([&] {
            about = main().about();
            // Mapped, focused and laid out, so clicks and keys land where the layout says. (A
            // desktop without a keyboard makes no window active.)
            return about && about->get_mapped() &&
                   (about->is_active() || !keys_reach(Driver::in_process)) &&
                   AboutWindowTestAccess(*about).cmdOK().get_allocated_width() > 1;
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
    EXPECT_TRUE(has_class(about, skinned_window_class));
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
    ASSERT_TRUE(m.logo1().pixbuf());
    EXPECT_EQ(a.picLogo().pixbuf().get(), m.logo1().pixbuf().get());
    ASSERT_TRUE(a.picAuthor().pixbuf());
    EXPECT_EQ(a.picAuthor().pixbuf()->get_width(), 160);
    EXPECT_EQ(a.picAuthor().pixbuf()->get_height(), 120);
    for (components::SkinLabel* label : {&a.lblTitle(), &a.lblVersion(), &a.lblDesc()}) {
        SCOPED_TRACE(label->caption());
        EXPECT_TRUE(has_class(*label, skin_label_class));
        const LabelFont font = font_of(*label);
        EXPECT_EQ(font.family, "MS Sans Serif");
        EXPECT_EQ(font.size, static_cast<int>(8.25 * PANGO_SCALE));
        EXPECT_EQ(font.weight, 700);
    }
    // cmdOK has the focus and is the default button.
    EXPECT_EQ(about.get_focus(), &a.cmdOK());
    EXPECT_EQ(about.get_default_widget(), &a.cmdOK());
}

TEST_P(AboutWindowTest, EveryOpeningIsANewWindowLoadedAfresh) {
    AboutWindow* first = open_about();
    ASSERT_TRUE(first);
    {
        SCOPED_TRACE("first opening");
        expect_loaded(*first, *m_window);
    }
    // Spoil the first window: none of it may reach the next one.
    Weak first_alive(*first);
    AboutWindowTestAccess(*first).lblTitle().set_caption("spoilt");
    first->get_style_context()->remove_class(skinned_window_class);
    press(driver(), *first, AboutWindowTestAccess(*first).cmdOK());
    // OK closed it and it was destroyed.
    EXPECT_TRUE(spin_until([&] { return !first_alive.alive(); }));
    EXPECT_EQ(main().about(), nullptr);

    AboutWindow* second = open_about();
    ASSERT_TRUE(second);
    SCOPED_TRACE("second opening");
    expect_loaded(*second, *m_window);
    EXPECT_TRUE(m_log.problems().empty()) << m_log.problems().front();
}

TEST_P(AboutWindowTest, ClosedItGoesEvenWhileTheMainLoopIsNeverIdle) {
    AboutWindow* about = open_about();
    ASSERT_TRUE(about);
    Weak alive(*about);
    NeverIdle slow_machine;
    press(driver(), *about, AboutWindowTestAccess(*about).cmdOK());
    EXPECT_TRUE(spin_until([&] { return !alive.alive(); }));
    EXPECT_EQ(main().about(), nullptr);
}

TEST_P(AboutWindowTest, KeysCloseItOrRunMoreInfo) {
    TWK_SKIP_UNLESS_KEYS_REACH(driver());
    struct Case {
        const char* keys;
        bool more_info;
        bool desktop_key;  // a key of the window manager's, which only reaches it from outside
    };
    // Esc is the cancel button and Enter goes to OK, unless More Info has the focus (one Tab
    // away) or is reached by its access key. Closing it any other way ends it like OK.
    const Case cases[] = {
        {"Escape", false, false},
        {"Return", false, false},
        {"KP_Enter", false, false},
        {"Tab Return", true, false},
        {"alt+m", true, false},
        {"alt+F4", false, true},  // the window manager's close: ends as OK does
    };
    for (const Case& c : cases) {
        if (c.desktop_key && driver() != Driver::x_input) {
            continue;
        }
        SCOPED_TRACE(c.keys);
        main().set_current_url("");
        m_server->clear_log();
        AboutWindow* about = open_about();
        ASSERT_TRUE(about);
        Weak alive(*about);
        keys(driver(), *about, c.keys);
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

TEST_P(AboutWindowTest, TabMovesFromOkToMoreInfoAndBack) {
    TWK_SKIP_UNLESS_KEYS_REACH(driver());
    AboutWindow* about = open_about();
    ASSERT_TRUE(about);
    AboutWindowTestAccess a(*about);
    // The pictures and labels stand in the tab order but take no focus, so Tab goes from
    // button to button.
    const std::vector<Gtk::Widget*> order = a.client_area().get_children();
    EXPECT_EQ(order,
              (std::vector<Gtk::Widget*>{&a.cmdOK(), &a.picLogo(), &a.cmdInfo(), &a.picAuthor(),
                                         &a.lblTitle(), &a.lblVersion(), &a.lblDesc()}));
    EXPECT_EQ(about->get_focus(), &a.cmdOK());
    keys(driver(), *about, "Tab");
    EXPECT_TRUE(spin_until([&] { return about->get_focus() == &a.cmdInfo(); }));
    keys(driver(), *about, "Tab");
    EXPECT_TRUE(spin_until([&] { return about->get_focus() == &a.cmdOK(); }));
    keys(driver(), *about, "shift+Tab");
    EXPECT_TRUE(spin_until([&] { return about->get_focus() == &a.cmdInfo(); }));
}

TEST_P(AboutWindowTest, MoreInfoSendsTheMainViewToTheInfoPageAndCloses) {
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
    press(driver(), *about, a.cmdInfo());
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

TEST_P(AboutWindowTest, MoreInfoClosesEvenWhenThePortalIsGone) {
    m_server.reset();  // the port now refuses connections
    AboutWindow* about = open_about();
    ASSERT_TRUE(about);
    Weak alive(*about);
    press(driver(), *about, AboutWindowTestAccess(*about).cmdInfo());
    EXPECT_TRUE(spin_until([&] { return !alive.alive(); }));
    EXPECT_EQ(m_window->current_url(), info_address());
    // The failed load ends like any other: the indicator comes to rest.
    EXPECT_TRUE(spin_until([&] { return !main().timer_enabled() && !main().view().busy(); }));
    EXPECT_EQ(main().logo_tops(), rest_logo_tops);
}

TEST_P(AboutWindowTest, PageGoesOnLoadingWhileItIsOpen) {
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

TEST_P(AboutWindowTest, FailingLoadGoesToTheDefaultErrorReporting) {
    main().logo1().set_pixbuf({});  // the logo picture cannot be read
    press(driver(), *m_window, main().mnuAbout());
    EXPECT_TRUE(spin_until([&] { return !reported_failures().empty(); }));
    const auto failures = take_reported_failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures.front().find("logo"), std::string::npos) << failures.front();
    EXPECT_EQ(main().about(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Drivers, AboutWindowTest, all_drivers, driver_name);

// What only real input can try: the main window is modal-blocked for the pointer and the keys
// while the About window is open (a click from inside the process would pass any block).
class AboutWindowModalTest : public AboutWindowTest {};

TEST_P(AboutWindowModalTest, MainWindowTakesNoInputWhileItIsOpen) {
    AboutWindow* about = open_about();
    ASSERT_TRUE(about);
    Weak alive(*about);
    // Clicks on the main window's About and Home buttons go nowhere: still one About window,
    // no Home command run.
    click_middle(main().mnuAbout());
    click_middle(main().cmdHome());
    press_keys(*m_window, "alt+a alt+h");
    // Esc comes after those in the event queue, so once the window has gone they were handled.
    press_keys(*about, "Escape");
    ASSERT_TRUE(spin_until([&] { return main().about() == nullptr; }));
    EXPECT_FALSE(alive.alive());
    EXPECT_EQ(m_window->current_url(), "");

    // The same click reaches Home once the About window has closed.
    press(driver(), *m_window, main().cmdHome());
    EXPECT_TRUE(spin_until([&] { return m_window->current_url() == m_base + "/adv/index.htm"; }));
}

// The window manager's view of it: a fixed modal dialog that asks for no minimise (which would
// take the main window down with it) and offers no maximise.
TEST_P(AboutWindowModalTest, IsAFixedModalDialogCentredOverTheMainWindow) {
    AboutWindow* about = open_about();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->get_modal());
    EXPECT_EQ(about->get_transient_for(), m_window.get());
    EXPECT_FALSE(about->get_resizable());
    EXPECT_EQ(about->get_type_hint(), Gdk::WINDOW_TYPE_HINT_DIALOG);
    EXPECT_EQ(about->get_icon_name(), "");
    // What the window manager is told: a modal dialog, no task-bar or pager button, min and
    // max size alike; it then offers neither resizing, maximising nor minimising.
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
    // Asks for neither a minimise button nor minimising (Motif hints: functions move and close,
    // decorations border, title and menu). Openbox draws no such button yet keeps minimising in
    // its menu for every window; the window then comes straight back (another test).
    const std::string motif = x_property(*about, "_MOTIF_WM_HINTS");
    EXPECT_NE(motif.find("0x3, 0x24, 0x1a"), std::string::npos) << motif;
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

TEST_P(AboutWindowModalTest, ControlsStandAtTheirDesignedRectangles) {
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
    auto px = [](float twips) { return static_cast<int>(std::lround(twips / 15)); };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(a.client_area().rect(*c.widget), c.rect);
        const Gdk::Rectangle r = bounds_in(*c.widget, a.client_area());
        EXPECT_EQ(r.get_x(), px(c.rect.left));
        EXPECT_EQ(r.get_y(), px(c.rect.top));
        EXPECT_EQ(r.get_width(), px(c.rect.width));
        if (c.fixed_height) {
            EXPECT_EQ(r.get_height(), px(c.rect.height));
        } else {
            EXPECT_GE(r.get_height(), px(c.rect.height));
        }
        // Nothing is cut off by the window's edge.
        EXPECT_LE(r.get_y() + r.get_height(), 142);
    }
    // Client area of 7170 x 2130 twips, and the window is no bigger.
    EXPECT_EQ(a.client_area().get_allocated_width(), 478);
    EXPECT_EQ(a.client_area().get_allocated_height(), 142);
    EXPECT_EQ(about->get_allocated_width(), 478);
    EXPECT_EQ(about->get_allocated_height(), 142);
    const ScreenRect shown = on_screen(*about);
    EXPECT_EQ(shown.width, 478);
    EXPECT_EQ(shown.height, 142);
    EXPECT_TRUE(m_log.problems().empty()) << m_log.problems().front();
}

TEST_P(AboutWindowModalTest, LooksFinishedWithTheSkin) {
    AboutWindow* about = open_about();
    ASSERT_TRUE(about);
    AboutWindowTestAccess a(*about);
    // Drawn at least twice, so the styles are in place.
    ASSERT_TRUE(wait_for_frames(*about));
    const Rendering shot = render(*about);
    ASSERT_EQ(shot.width, 478);
    ASSERT_EQ(shot.height, 142);
    if (const char* path = std::getenv("TWK_ABOUT_SCREENSHOT")) {
        // What the pixels of the window on screen are, for a comparison by eye or by tool.
        const Screenshot screen = screenshot(*about);
        auto picture =
            Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, screen.width, screen.height);
        for (int y = 0; y < screen.height; ++y) {
            guint8* row =
                picture->get_pixels() + static_cast<std::ptrdiff_t>(y) * picture->get_rowstride();
            for (int x = 0; x < screen.width; ++x) {
                row[x * 3] = static_cast<guint8>(screen.at(x, y) >> 16);
                row[x * 3 + 1] = static_cast<guint8>(screen.at(x, y) >> 8);
                row[x * 3 + 2] = static_cast<guint8>(screen.at(x, y));
            }
        }
        picture->save(path, "png");
    }
    // The window's face in the skin's back colour, between the buttons and the labels.
    EXPECT_TRUE(near_colour(shot.rgb(113, 70), 0x9AB6C2, 8)) << std::hex << shot.rgb(113, 70);
    // Both pictures sit in a sunken frame: dark above and left, light below and right.
    for (components::CrispImage* pic : {&a.picLogo(), &a.picAuthor()}) {
        const Gdk::Rectangle r = bounds_in(*pic, *about);
        const int left = r.get_x(), top = r.get_y();
        const int right = left + r.get_width() - 1;
        const int bottom = top + r.get_height() - 1;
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
    EXPECT_LE(text_w, a.lblDesc().get_allocated_width());
    EXPECT_LE(text_h, a.lblDesc().get_allocated_height());
}

// Real input only; the in-process driver has no way round a modal block to try, and the
// window manager and the screen are the X server's.
INSTANTIATE_TEST_SUITE_P(Drivers, AboutWindowModalTest, testing::Values(Driver::x_input),
                         driver_name);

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
        const auto logo = Gdk::Pixbuf::create_from_resource("/org/tradewick/images/logo.gif");
        AboutWindow about(parent, *skin, logo);
        AboutWindowTestAccess a(about);
        EXPECT_EQ(about.get_transient_for(), &parent);
        EXPECT_TRUE(has_class(about, skinned_window_class));
        EXPECT_EQ(a.picLogo().pixbuf(), logo);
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
        click(a.cmdInfo());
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
