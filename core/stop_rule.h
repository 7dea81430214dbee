// What Stop ends: the navigations of the page after it, until the shopper takes the page up
// again. Toolkit-free.
#pragma once

namespace tradewick {

/// After Stop the page goes nowhere by itself (a script's move, its refresh, even one it had set
/// off as Stop came) until the shopper uses the page again (a click or a key in it), a new page
/// is shown or a command asks for a page; from then on its own moves go on as before.
///
/// The engine drops a Stop given before the navigation it was asked for has been decided, or
/// after that but before its load has started. So until the engine has settled after a Stop,
/// every navigation is refused, and one approved but not started yet is stopped as its load
/// starts, except what follows the shopper's use of the page: a link clicked right after Stop
/// goes.
class StopRule {
  public:
    /// Stop was given; `busy`: a navigation was under way, so the engine has yet to settle.
    void stop(bool busy);
    /// The engine has settled since the Stop: nothing of it is loading any more.
    void settled();
    /// A command asks for a page: every Stop before it is over.
    void command();
    /// The shopper clicked or pressed a key in the page.
    void shopper_used_page();
    /// A page has been shown (a load committed).
    void page_shown();

    /// Whether a navigation of the page goes ahead: `same_document` moves inside the page shown,
    /// `our_page` is one of the program's own pages, `user_gesture` as the engine tells it.
    bool may_navigate(bool same_document, bool our_page, bool user_gesture);

    /// A Stop waits for the load of a navigation approved before it to start, and is then given.
    bool stop_waits_for_load() const { return m_phase == Phase::settling; }
    /// A Stop was given and the engine has not settled since (a load failing now was stopped).
    bool unsettled() const { return m_unsettled; }
    /// The page's own moves are refused.
    bool refusing() const { return m_phase != Phase::none; }

  private:
    enum class Phase {
        none,      // no Stop since the shopper last took the page up
        settling,  // the engine has not settled since the Stop: every navigation is refused
        stopped,   // only the shopper's own moves go on
    };
    Phase m_phase = Phase::none;
    bool m_used = false;  // the shopper used the page while the engine settled
    bool m_unsettled = false;
};

}  // namespace tradewick
