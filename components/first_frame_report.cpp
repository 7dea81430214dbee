/*
 * Records the time of a window's first painted frame, passing from watch() to on_realize() to
 * on_after_paint(). Each stage drops its own handler before going on, so one watched window yields
 * one time. With an empty file name watch() connects nothing and the later stages never run.
 */
#include "components/first_frame_report.h"

#include <gdkmm/frameclock.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tradewick::components {

namespace {

std::string file_from_environment() {
    const char* file = std::getenv("TRADEWICK_FIRST_FRAME_FILE");
    return file ? file : "";
}

}  // namespace

FirstFrameReport::FirstFrameReport() : FirstFrameReport(file_from_environment()) {}

FirstFrameReport::FirstFrameReport(std::string file) : m_file(std::move(file)) {}

FirstFrameReport::~FirstFrameReport() {
    // The realize handler holds this object's address, so it must not outlive it.
    m_realize.disconnect();
    stop_watching_paints();
}

void FirstFrameReport::stop_watching_paints() {
    // A null clock means nothing is connected, which lets the destructor call this after the paint
    // handler already has.
    if (m_clock) {
        g_signal_handler_disconnect(m_clock, m_after_paint);
        g_object_unref(m_clock);
        m_clock = nullptr;
        m_after_paint = 0;
    }
}

void FirstFrameReport::watch(Gtk::Window& window) {
    if (m_file.empty()) {
        return;
    }
    // A window that is already realized would not raise the signal now, so its clock is taken
    // directly.
    if (window.get_realized()) {
        on_realize(window);
    } else {
        m_realize = window.signal_realize().connect([this, &window] { on_realize(window); });
    }
}

void FirstFrameReport::on_realize(Gtk::Window& window) {
    m_realize.disconnect();
    if (auto clock = window.get_frame_clock()) {
        m_clock = GDK_FRAME_CLOCK(g_object_ref(clock->gobj()));
        m_after_paint = g_signal_connect(m_clock, "after-paint",
                                         G_CALLBACK(&FirstFrameReport::on_after_paint), this);
    }
}

void FirstFrameReport::on_after_paint(GdkFrameClock*, gpointer self) {
    // Taken first, so that disconnecting and writing the file don't add to the time.
    const gint64 now = g_get_monotonic_time();
    auto* report = static_cast<FirstFrameReport*>(self);
    report->stop_watching_paints();
    const std::string& file = report->m_file;
    // Written beside and renamed, so a reader never sees half a number.
    const std::string part = file + ".part";
    if (std::FILE* out = std::fopen(part.c_str(), "w")) {
        const bool ok = std::fprintf(out, "%lld\n", static_cast<long long>(now)) > 0;
        // Buffered output may fail only at the close, so both results count before the rename;
        // otherwise `file` stays as it was.
        if (std::fclose(out) == 0 && ok) {
            g_rename(part.c_str(), file.c_str());
        }
    }
}

}  // namespace tradewick::components
