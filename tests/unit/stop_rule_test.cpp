/*
 * Two table-like tests drive a StopRule through calls such as stop, shopper_used_page, page_shown,
 * command and settled, then check what it lets through. The rule holds state, so the order of
 * calls decides the answer. stop(false) stands for a Stop with nothing loading and stop(true) for
 * one during a load, which refuses more until the shopper acts, a command comes or the load
 * settles. The first test asks about one navigation after each history; the second follows a
 * single rule through its waiting and unsettled states.
 */
#include "core/stop_rule.h"

#include <gtest/gtest.h>

#include <functional>

namespace tradewick {
namespace {

// A navigation as the engine asks about it.
struct Move {
    // A move within the same document is let through after either kind of Stop.
    bool same_document = false;
    // Our own page passes a Stop at rest but not one made during a load.
    bool our_page = false;
    bool user_gesture = false;
};
// With no flag set, nothing excuses the move, so this is the one every Stop has to refuse.
constexpr Move own{};                     // the page's script or refresh
constexpr Move link{false, false, true};  // the shopper's click on a link
constexpr Move inside{true, false, false};
constexpr Move ours{false, true, false};

// Asking is not a pure query: a permitted link also lifts the refusal, so the cases below call
// this as a step and drop its result.
bool goes(StopRule& rule, Move m) {
    return rule.may_navigate(m.same_document, m.our_page, m.user_gesture);
}

TEST(StopRule, TheShoppersUseOfThePageOrANewPageEndsWhatStopRefuses) {
    struct Case {
        const char* name;
        // Runs on a new rule and brings it to the state in which the move is asked about.
        std::function<void(StopRule&)> before;
        Move move;
        bool goes;
    };
    const Case cases[] = {
        {"no Stop", [](StopRule&) {}, own, true},
        {"Stop at rest: the page's own move", [](StopRule& r) { r.stop(false); }, own, false},
        {"Stop at rest, a click in the page: the move it starts later",
         [](StopRule& r) {
             r.stop(false);
             r.shopper_used_page();
         },
         own, true},
        {"Stop at rest: the shopper's link", [](StopRule& r) { r.stop(false); }, link, true},
        {"Stop at rest, the shopper's link: the next page's own move",
         [](StopRule& r) {
             r.stop(false);
             // The link must be asked about, not just clicked, because its being allowed is what
             // frees the next page's own moves.
             goes(r, link);
         },
         own, true},
        {"Stop at rest: a move inside the page", [](StopRule& r) { r.stop(false); }, inside, true},
        {"Stop at rest: our page", [](StopRule& r) { r.stop(false); }, ours, true},
        {"Stop at rest, our page: the page's own move",
         [](StopRule& r) {
             r.stop(false);
             // Our page is let through here yet leaves the refusal standing, unlike the shopper's
             // link.
             goes(r, ours);
         },
         own, false},
        {"Stop at rest, a new page shown",
         [](StopRule& r) {
             r.stop(false);
             r.page_shown();
         },
         own, true},
        {"Stop at rest, a command",
         [](StopRule& r) {
             r.stop(false);
             r.command();
         },
         own, true},
        {"a click, then Stop again",
         [](StopRule& r) {
             r.stop(false);
             r.shopper_used_page();
             // A click excuses only the Stop before it; a later Stop refuses afresh.
             r.stop(false);
         },
         own, false},
        {"Stop during a load: the page's own move", [](StopRule& r) { r.stop(true); }, own, false},
        {"Stop during a load: our page", [](StopRule& r) { r.stop(true); }, ours, false},
        {"Stop during a load: a link clicked before it", [](StopRule& r) { r.stop(true); }, link,
         false},
        {"Stop during a load: a move inside the page", [](StopRule& r) { r.stop(true); }, inside,
         true},
        {"Stop during a load, a click right after it: the link",
         [](StopRule& r) {
             r.stop(true);
             // The click has to come after the Stop. Without this call the same link is refused,
             // as it may belong to the load being stopped.
             r.shopper_used_page();
         },
         link, true},
        {"Stop during a load, a click, settled: the move it starts later",
         [](StopRule& r) {
             r.stop(true);
             r.shopper_used_page();
             r.settled();
         },
         own, true},
        {"Stop during a load, settled: the page's own move",
         [](StopRule& r) {
             r.stop(true);
             // Settling relaxes the rule to that of a Stop at rest: links pass again, the page's
             // own moves still do not.
             r.settled();
         },
         own, false},
        {"Stop during a load, settled: the shopper's link",
         [](StopRule& r) {
             r.stop(true);
             r.settled();
         },
         link, true},
        {"Stop during a load: the stopped load's page coming after all",
         [](StopRule& r) {
             r.stop(true);
             // After stop(false) this call ends the refusal, but here the page shown belongs to
             // the stopped load, so it must not count as a new one.
             r.page_shown();
             r.settled();
         },
         own, false},
        {"Stop during a load, a command",
         [](StopRule& r) {
             r.stop(true);
             r.command();
         },
         own, true},
    };
    for (const Case& c : cases) {
        StopRule rule;
        c.before(rule);
        EXPECT_EQ(goes(rule, c.move), c.goes) << c.name;
    }
}

TEST(StopRule, AStopDuringALoadWaitsForItUnlessTheShoppersOwnMoveReplacesIt) {
    StopRule rule;
    EXPECT_FALSE(rule.stop_waits_for_load());
    rule.stop(false);
    EXPECT_FALSE(rule.stop_waits_for_load());
    EXPECT_FALSE(rule.unsettled());

    rule.stop(true);
    EXPECT_TRUE(rule.stop_waits_for_load());
    EXPECT_TRUE(rule.unsettled());
    rule.shopper_used_page();
    EXPECT_TRUE(rule.stop_waits_for_load()) << "a click alone starts no load";
    EXPECT_TRUE(goes(rule, link));
    EXPECT_FALSE(rule.stop_waits_for_load()) << "the link's load would be stopped";
    // Waiting and unsettled part ways here: the new load must not be stopped, while the end of the
    // old one is still to be reported.
    EXPECT_TRUE(rule.unsettled()) << "the stopped load still ends";
    rule.settled();
    EXPECT_FALSE(rule.unsettled());
    EXPECT_FALSE(rule.refusing());

    rule.stop(true);
    // A command clears the waiting, the unsettled load and the refusal at once, with no call to
    // settled, where the link above left the load unsettled.
    rule.command();
    EXPECT_FALSE(rule.stop_waits_for_load());
    EXPECT_FALSE(rule.unsettled());
    EXPECT_FALSE(rule.refusing());
}

}  // namespace
}  // namespace tradewick
