// An opt-in report of when a window first reached the screen, for the start-up bench.
#pragma once

#include <gdk/gdk.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <string>

namespace tradewick::components {

/// Writes, once, the CLOCK_MONOTONIC time in microseconds at which a window's first frame was
/// painted into a file named by TRADEWICK_FIRST_FRAME_FILE. Without that variable it does
/// nothing. Read the variable before GTK starts its threads; watch the window once it exists.
class FirstFrameReport {
  public:
    /// Reads TRADEWICK_FIRST_FRAME_FILE; an empty or missing one turns the report off.
    FirstFrameReport();
    /// Reports into `file`; an empty name turns the report off.
    explicit FirstFrameReport(std::string file);
    ~FirstFrameReport();
    FirstFrameReport(const FirstFrameReport&) = delete;
    FirstFrameReport& operator=(const FirstFrameReport&) = delete;

    /// Reports the first frame clock paint of `window` after it is realized.
    void watch(Gtk::Window& window);

  private:
    void on_realize(Gtk::Window& window);
    void stop_watching_paints();
    static void on_after_paint(GdkFrameClock* clock, gpointer self);

    std::string m_file;
    sigc::connection m_realize;
    // GDK's "after-paint", which gtkmm does not wrap; the clock is held while connected.
    GdkFrameClock* m_clock = nullptr;
    gulong m_after_paint = 0;
};

}  // namespace tradewick::components
