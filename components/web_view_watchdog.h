// The web view's watchdog part: a page engine that stops answering is ended, and a page that
// takes long to begin its answer is told of, never given up on.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

#include "components/web_view.h"
#include "components/web_view_engine.h"

namespace tradewick::components {

class WebViewWatchdog {
  public:
    explicit WebViewWatchdog(WebView::Impl& view) : m_view(view) {}
    ~WebViewWatchdog() { disconnect(); }
    WebViewWatchdog(const WebViewWatchdog&) = delete;
    WebViewWatchdog& operator=(const WebViewWatchdog&) = delete;

    // Follows the engine's process; once the engine's view exists.
    void connect();
    void disconnect();

    // A page can keep the engine too busy to take any command (a visible page of 50 MB is laid
    // out for minutes): a command it is found not to answer ends it. Then a Stop shows that
    // the page stopped working, and a move to an address goes there in a new engine.
    enum class Command { stop, address, other };
    // Before each command goes to the engine; true when it ended the engine to carry out a
    // Stop, which is then done.
    bool command_given(Command what, std::string address = {});
    // The engine has shown it answers (a decision, a load event).
    void engine_answered() { m_waiting = Waiting::nothing; }
    // Ends the engine's process at once, as if it had crashed.
    void terminate();

    // The portal may work on a page (a checkout) for minutes: the load goes on while the
    // connection lives, and only Stop ends it. Past this the view says it is taking long.
    void set_slow_answer_after(std::chrono::milliseconds after) { m_slow_after = after; }
    // A load of the page started: unless it is one of our pages, its answer is awaited; an
    // answer or the end of the load ends the wait.
    void load_changed(WebKitLoadEvent event, bool our_page);
    // The page's answer came, or the load ended, or it was replaced by ours.
    void answer_came() { m_slow_timer.stop(); }

  private:
    static void on_responsive_changed(GObject*, GParamSpec*, gpointer data);
    // The load under way ends with the process. The page is never reloaded by itself; if our
    // page about it ends as well, the view stays empty instead of trying again and again.
    static void on_web_process_terminated(WebKitWebView* view,
                                          WebKitWebProcessTerminationReason reason, gpointer data);

    WebView::Impl& m_view;

    enum class Waiting { nothing, stop, address, other };
    Waiting m_waiting = Waiting::nothing;  // a command the engine has not answered yet
    std::string m_waiting_address;
    enum class Ending { none, quietly, not_answering };
    Ending m_ending = Ending::none;  // why we are ending the engine ourselves

    Timeout m_slow_timer;
    std::chrono::milliseconds m_slow_after{30000};
};

}  // namespace tradewick::components
