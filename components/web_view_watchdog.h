// The web view's watchdog part: a page engine that stops answering is ended, and a page that
// takes too long to begin its answer is given up on.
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

    // The engine waits for ever on a portal that takes the connection and never answers.
    void set_answer_limit(std::chrono::milliseconds limit) { m_answer_limit = limit; }
    // A load of the page started: its answer is awaited, up to the limit, unless it is one of
    // our pages; an answer or the end of the load stops the wait.
    void load_changed(WebKitLoadEvent event, bool our_page);
    // The page's answer came, or the load ended, or it was replaced by ours.
    void answer_came() { m_answer_limit_timer.stop(); }

  private:
    void on_answer_limit();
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

    Timeout m_answer_limit_timer;
    std::chrono::milliseconds m_answer_limit{30000};
};

}  // namespace tradewick::components
