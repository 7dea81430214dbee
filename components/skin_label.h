// A label drawn in the skin's style, with a caption and a font of its own.
#pragma once

#include <gtkmm/label.h>

#include <string>

namespace tradewick::components {

/// A Gtk::Label with the "tw-skin-label" CSS class. Its caption may hold carriage returns, each
/// starting a new line; long lines wrap within the label's width, text sits at the top left.
class SkinLabel : public Gtk::Label {
  public:
    /// An empty label.
    SkinLabel();

    /// Shows `caption`; "\r" and "\r\n" start a new line. No access key.
    void set_caption(const std::string& caption);

    /// Shows an ampersand caption ("Select &Category") with its access key underlined; pair it
    /// with set_mnemonic_widget(). Line breaks as in set_caption().
    void set_caption_with_mnemonic(const std::string& caption);

    /// The caption exactly as last set, carriage returns and ampersands included.
    const std::string& caption() const { return m_caption; }

    /// Draws the whole caption in `family` at `size_pt` points and Pango `weight` (400 regular,
    /// 700 bold). A family the system lacks falls back to its sans-serif font.
    void set_font(const std::string& family, double size_pt, int weight);

  private:
    std::string m_caption;
};

}  // namespace tradewick::components
