// Print: Ctrl+P and the page's own window.print() open one print dialog over the main window,
// and a page printing in a loop cannot hold the window. Driven by real input or from inside.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "shopper_fixture.h"

namespace tradewick {
namespace {

using namespace e2e;

class PrintTest : public ShopperTest, public testing::WithParamInterface<Driver> {
  protected:
    void SetUp() override {
        TWK_SKIP_UNLESS_AVAILABLE(GetParam());
        m_server = start_portal(test_pages_dir());
    }

    // Presses the page's one button, which covers the whole view.
    void press_page_button(MainWindowTestAccess& access) {
        if (GetParam() == Driver::x_input) {
            click_middle(access.view_widget());
        } else {
            click_in_page(access.view_widget(), "button");
        }
    }
};

TEST_P(PrintTest, CtrlPAndThePagesOwnPrintOpenThePrintDialog) {
    struct Case {
        const char* name;
        std::function<void(MainWindowTestAccess&)> ask;
        int page_requests;  // how often the view says the page asked
    };
    const Case cases[] = {
        {"Ctrl+P", [this](MainWindowTestAccess&) { keys(GetParam(), *m_window, "ctrl+p"); }, 0},
        {"window.print()", [this](MainWindowTestAccess& a) { press_page_button(a); }, 1},
    };
    auto access = open("Print\r\n");
    show_page(access, 0, "Invoice");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int requests = 0;
        sigc::connection watch =
            access.view().signal_print_requested().connect([&] { ++requests; });
        PrintDialogWatch dialogs;
        c.ask(access);
        EXPECT_TRUE(spin_until([&] { return dialogs.parents.size() == 1; }));
        EXPECT_TRUE(spin_until([&] { return toplevels_of_type("GtkPrintUnixDialog").empty(); }));
        // A second dialog would have been asked for by the time the input has been handled and
        // the page has answered a question sent after it.
        if (GetParam() == Driver::x_input) {
            x_round_trip();
        }
        ASSERT_TRUE(page_round_trip(access.view_widget()));
        watch.disconnect();
        ASSERT_EQ(dialogs.parents.size(), 1u);
        EXPECT_EQ(dialogs.parents[0], GTK_WINDOW(m_window->gobj()));
        EXPECT_EQ(requests, c.page_requests);
        EXPECT_EQ(access.title(), "Invoice");
        EXPECT_TRUE(at_rest(access));
    }
}

TEST_P(PrintTest, APagePrintingInALoopGetsOneDialogAndTheWindowAnswersAfterIt) {
    auto access = open("Printloop\r\n");
    show_page(access, 0, "Print Loop");
    int requests = 0;
    sigc::connection watch = access.view().signal_print_requested().connect([&] { ++requests; });
    {
        PrintDialogWatch dialogs;
        press_page_button(access);
        // The page has run its loop to the end once its title says so.
        ASSERT_TRUE(spin_until([&] { return access.title() == "Printed"; })) << access.title();
        ASSERT_TRUE(page_round_trip(access.view_widget()));
        EXPECT_EQ(dialogs.parents.size(), 1u);
        EXPECT_EQ(requests, 1);
        EXPECT_TRUE(toplevels_of_type("GtkPrintUnixDialog").empty());
    }
    watch.disconnect();
    // The window answers: Ctrl+P opens the dialog again, and Home goes home.
    {
        PrintDialogWatch dialogs;
        keys(GetParam(), *m_window, "ctrl+p");
        EXPECT_TRUE(spin_until([&] { return dialogs.parents.size() == 1; }));
        EXPECT_TRUE(spin_until([&] { return toplevels_of_type("GtkPrintUnixDialog").empty(); }));
    }
    press(GetParam(), *m_window, access.cmdHome());
    EXPECT_TRUE(spin_until([&] { return access.title() == shopper_home_title && at_rest(access); }))
        << access.title();
}

INSTANTIATE_TEST_SUITE_P(Drivers, PrintTest, all_drivers, driver_name);

}  // namespace
}  // namespace tradewick
