// Small helpers the parts of the web view share for speaking to the engine.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

namespace tradewick::components {

// Holds one reference of ours to a GObject.
struct GObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

/// A one-shot GLib timeout that goes with its owner: stopped when it is destroyed, and when it
/// is started again before it fired.
class Timeout {
  public:
    Timeout() = default;
    ~Timeout() { stop(); }
    Timeout(const Timeout&) = delete;
    Timeout& operator=(const Timeout&) = delete;

    /// Calls `fire` once after `ms`; it may start this timeout again.
    void start(guint ms, std::function<void()> fire);
    void stop();
    bool running() const { return m_source != 0; }

  private:
    static gboolean on_fire(gpointer data);

    guint m_source = 0;
    std::function<void()> m_fire;
};

/// The action a navigation or new-window decision is about; null for any other decision.
inline WebKitNavigationAction* navigation_action(WebKitPolicyDecision* decision,
                                                 WebKitPolicyDecisionType type) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return nullptr;
    }
    return webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
}

/// The address an action goes to; null when it has none.
inline const char* action_address(WebKitNavigationAction* action) {
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

/// The address of the view's page, "" for none.
inline std::string view_address(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
}

}  // namespace tradewick::components
