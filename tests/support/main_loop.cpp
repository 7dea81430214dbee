#include "main_loop.h"

#include <glib.h>

#include <memory>

namespace tradewick::test_support {

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                std::chrono::milliseconds wake) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Time may have passed since the loop's test, so the condition gets a last look.
            return done();
        }
        // A blocking iteration with no event due would not return; this one-shot timer ends it. It
        // is made anew each turn.
        GSource* waker = g_timeout_source_new(static_cast<guint>(wake.count()));
        g_source_set_callback(
            waker, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(waker, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(waker);
        g_source_unref(waker);
    }
    return true;
}

void spin_for(std::chrono::milliseconds duration, std::chrono::milliseconds wake) {
    // The condition never holds, so the full duration passes.
    spin_until([] { return false; }, duration, wake);
}

bool spin_until_idle(std::chrono::milliseconds timeout) {
    // At the lowest priority it runs only once nothing else is ready.
    return spin_until_done_above(G_PRIORITY_LOW, timeout);
}

bool spin_until_done_above(int priority, std::chrono::milliseconds timeout) {
    // Runs only in a turn of the loop where nothing more urgent is ready.
    auto idle = std::make_shared<bool>(false);
    const guint source = g_idle_add_full(
        priority,
        [](gpointer data) {
            **static_cast<std::shared_ptr<bool>*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<bool>(idle),
        [](gpointer data) { delete static_cast<std::shared_ptr<bool>*>(data); });
    if (spin_until([&] { return *idle; }, timeout)) {
        return true;
    }
    g_source_remove(source);
    return false;
}

}  // namespace tradewick::test_support
