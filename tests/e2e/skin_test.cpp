// The skin on real windows: what a dressed window looks like, rendered pixel by pixel, and what
// the skin label shows. Runs in the e2e program (its main initialises GTK on the test display).
//
// TRADEWICK_SKIN_FILE_FOR_TESTS: the packed standard.skin (required). The GResource holding it at
// /org/tradewick/skin/standard.skin is linked in (tradewick_resources), or, where it is not,
// TRADEWICK_SKIN_GRESOURCE_FOR_TESTS names a .gresource file to register.
// Set TWK_SKIN_SCREENSHOT=/path.png to keep a picture of the sample window and its picker list.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "components/drop_down_list.h"
#include "components/skin.h"
#include "components/skin_label.h"
#include "components/twips_layout.h"
#include "drivers.h"
#include "harness.h"

#ifndef TRADEWICK_SKIN_FILE_FOR_TESTS
#error "TRADEWICK_SKIN_FILE_FOR_TESTS must name the packed skin file"
#endif

namespace tradewick::components {
namespace {

constexpr const char* resource_path = "/org/tradewick/skin/standard.skin";
// Written out here instead of being read from the skin data, so a change in how the colour is
// parsed or applied shows up as a failure.
const Rgb back_color{154, 182, 194};

// Reads and parses the file afresh on each call, so a test can alter its own copy without touching
// another's. A file that cannot be opened yields no bytes, and parse_skin is then given an empty
// vector.
SkinData packed_skin() {
    std::ifstream in(TRADEWICK_SKIN_FILE_FOR_TESTS, std::ios::binary);
    // With braces this is the iterator-range constructor, because stream iterators do not convert
    // to bytes. Parentheses here could be read as a function declaration.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    return parse_skin(bytes);
}

using e2e::bounds_in;
using e2e::spin_until;

// Shows `window` and everything in it, and waits until it is mapped, laid out and has drawn two
// frames.
void show_and_settle(Gtk::Window& window) {
    window.show_all();
    window.present();
    ASSERT_TRUE(spin_until([&] { return window.get_mapped() && window.get_width() > 0; }))
        << "window was never mapped";
    // A text view lays out its lines in idle time, and its scrollbars take their size from that
    // in a later frame: on a busy machine the first frame comes before either.
    ASSERT_TRUE(e2e::spin_until_idle()) << "the window's idle work never ended";
    ASSERT_TRUE(e2e::wait_for_frames(window)) << "window was never drawn";
}

// What GTK's parser says of `css`, one line per error; empty when it parses cleanly.
std::vector<std::string> css_parse_errors(const std::string& css) {
    std::vector<std::string> errors;
    auto provider = Gtk::CssProvider::create();
    provider->signal_parsing_error().connect(
        [&](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
            errors.push_back("line " + std::to_string(section->get_start_line() + 1) + ": " +
                             error.what());
        });
    try {
        provider->load_from_data(css);
    } catch (const Glib::Error& error) {
        if (errors.empty()) {
            errors.push_back(error.what());
        }
    }
    return errors;
}

// The pixels of a rendered widget, as straight RGBA.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    // Gives the colour without its alpha. A position outside the picture records a failure and
    // returns a default colour, so the test goes on without reading beyond the buffer.
    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            ADD_FAILURE() << "pixel " << x << "," << y << " outside the " << width << "x" << height
                          << " picture";
            return {};
        }
        // Rows follow one another without padding, four bytes to a pixel. In a picture 560 wide,
        // pixel (100, 280) starts at byte (280 * 560 + 100) * 4 = 627600.
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }

    void save_to_png(const std::string& path) {
        Gdk::Pixbuf::create_from_data(rgba.data(), Gdk::COLORSPACE_RGB, true, 8, width, height,
                                      width * 4)
            ->save(path, "png");
    }
};

// Draws `widget` as its window would, and reads the pixels back.
Picture render(Gtk::Widget& widget) {
    const e2e::Rendering drawn = e2e::render(widget);
    Picture picture;
    picture.width = drawn.width;
    picture.height = drawn.height;
    picture.rgba.resize(drawn.rgba.size());
    for (size_t i = 0; i + 3 < drawn.rgba.size(); i += 4) {
        const uint8_t a = drawn.rgba[i + 3];
        auto straight = [a](uint8_t v) {
            return a == 0 ? uint8_t{0} : static_cast<uint8_t>(std::min(255, v * 255 / a));
        };
        picture.rgba[i] = straight(drawn.rgba[i]);
        picture.rgba[i + 1] = straight(drawn.rgba[i + 1]);
        picture.rgba[i + 2] = straight(drawn.rgba[i + 2]);
        picture.rgba[i + 3] = a;
    }
    return picture;
}

// A rectangle in pixels given in twips, for a place in a TwipsLayout.
TwipsRect px(int x, int y, int width, int height) {
    return {x * 15.0f, y * 15.0f, width * 15.0f, height * 15.0f};
}

// Each channel has to be within the tolerance by itself, limits included. With tolerance 2, a red
// of 156 matches 154 but 157 does not, however close the other channels are.
bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string str(Rgb c) {
    return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) +
           ")";
}

// Pixel (x, y) of `image` laid over the opaque colour `under`.
Rgb over(const SkinImage& image, uint32_t x, uint32_t y, Rgb under) {
    const uint8_t* p = &image.rgba[(size_t{y} * image.width + x) * 4];
    // The usual blend for colour that is not premultiplied, rounded to the nearest value. A top of
    // 200 at alpha 128 over 100 gives (200 * 128 + 100 * 127) / 255 = 150.2, so 150. The renderer
    // may round differently, one reason why callers compare with a tolerance.
    auto blend = [a = p[3]](uint8_t top, uint8_t bottom) {
        return static_cast<uint8_t>(std::lround((top * a + bottom * (255 - a)) / 255.0));
    };
    return {blend(p[0], under.r), blend(p[1], under.g), blend(p[2], under.b)};
}

// A window laid out like the main window's header, with the other controls the skin dresses
// below it. Positions in pixels (15 twips each).
class SampleWindow : public Gtk::Window {
  public:
    SampleWindow() {
        set_title("Tradewick skin");
        set_default_size(560, 300);
        add(m_root);

        m_header.get_style_context()->add_class(skin_header_class);
        m_header.set_size_request(560, 52);
        m_root.put(m_header, 0, -5);  // the frame's top edge lies 70 twips above the client area

        const char* captions[] = {"&Back", "&Forward", "&Refresh", "&Stop", "&Home"};
        for (int i = 0; i < 5; ++i) {
            add_button(captions[i], 8 + 56 * i, 16);
        }
        m_category_label.set_caption_with_mnemonic("Select &Category");
        m_category_label.set_font("MS Sans Serif", 8.25, 400);
        m_category_label.set_mnemonic_widget(m_categories);
        m_header.put(m_category_label, px(293, 10, 97, 17));
        m_categories.set_texts({"Books", "Computers", "Garden", "Music"});
        m_categories.set_selected(1);
        m_header.put(m_categories, px(288, 25, 121, 21));
        add_button("&About", 416, 16);
        add_button("Hel&p", 472, 16);

        m_title.set_caption("Tradewick v1.0.0");
        m_title.set_font("MS Sans Serif", 8.25, 700);
        m_title.set_size_request(177, 17);
        m_root.put(m_title, 12, 62);
        m_desc.set_caption(
            "Created by Halvern\rThis program is an all-in-one solution to your online "
            "shopping. Quick hellos go to these people that have been close to me - Kestrel_Z, "
            "Lunette, Ironwisp and Marisol. Thanks a lot!");
        m_desc.set_font("MS Sans Serif", 8.25, 700);
        m_desc.set_size_request(185, 97);
        m_root.put(m_desc, 12, 84);

        m_check_off.set_label("Unchecked");
        m_check_on.set_label("Checked");
        m_check_on.set_active(true);
        m_radio_a.set_label("Radio off");
        m_radio_b.set_label("Radio on");
        m_radio_b.join_group(m_radio_a);
        m_radio_b.set_active(true);
        m_radio_off.set_label("Disabled");
        m_radio_off.join_group(m_radio_a);
        m_radio_off.set_sensitive(false);
        m_root.put(m_check_off, 216, 62);
        m_root.put(m_check_on, 216, 86);
        m_root.put(m_radio_a, 216, 110);
        m_root.put(m_radio_b, 216, 134);
        m_root.put(m_radio_off, 216, 158);

        m_text.get_buffer()->set_text(
            "A scrolled view.\nIts sliders come from the skin's slider images.\n\n1\n2\n3\n4\n5\n"
            "6\n7\n8\n9\n10 and a line that is long enough to need the horizontal scroll bar.");
        m_scroller.add(m_text);
        m_scroller.set_overlay_scrolling(false);
        m_scroller.set_size_request(200, 120);
        m_root.put(m_scroller, 340, 62);

        m_entry.set_text("entry");
        m_entry.set_size_request(120, -1);
        m_root.put(m_entry, 216, 196);
    }

    Gtk::Button& first_button() { return *m_buttons.front(); }
    std::vector<std::unique_ptr<Gtk::Button>>& buttons() { return m_buttons; }
    TwipsLayout& header() { return m_header; }
    Gtk::Entry& entry() { return m_entry; }
    DropDownList& categories() { return m_categories; }

  private:
    void add_button(const std::string& caption, int x, int y) {
        std::string mnemonic;
        for (char c : caption) {
            mnemonic += c == '&' ? '_' : c;
        }
        auto button = std::make_unique<Gtk::Button>(mnemonic, true);
        m_header.put(*button, px(x, y, 49, 24));
        m_buttons.push_back(std::move(button));
    }

    Gtk::Fixed m_root;
    TwipsLayout m_header;  // as the main window's header: drawn with the skin's panel, clipping
    std::vector<std::unique_ptr<Gtk::Button>> m_buttons;
    SkinLabel m_category_label;
    DropDownList m_categories;
    SkinLabel m_title;
    SkinLabel m_desc;
    Gtk::CheckButton m_check_off, m_check_on;
    Gtk::RadioButton m_radio_a, m_radio_b, m_radio_off;
    Gtk::ScrolledWindow m_scroller;
    Gtk::TextView m_text;
    Gtk::Entry m_entry;
};

// A spot of bare client area in the sample window: below the labels, left of the entry.
constexpr int bare_x = 100, bare_y = 280;

TEST(Skin, CssParsesCleanly) {
    struct Case {
        bool skin_client_area;
        bool apply_colors;
    };
    for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(std::string("client area ") + (c.skin_client_area ? "on" : "off") +
                     ", apply colours " + (c.apply_colors ? "on" : "off"));
        SkinData data = packed_skin();
        data.skin_client_area = c.skin_client_area;
        data.apply_colors = c.apply_colors;
        // This skin is never applied to a window. Only the text of its sheet matters here, loaded
        // into a provider of its own.
        const Skin skin(data);
        const std::string css = skin.css();

        const std::vector<std::string> errors = css_parse_errors(css);
        // The message is evaluated only when the expectation fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

TEST(Skin, DressedWindowHasTheBackColourAnUndressedOneDoesNot) {
    TWK_REQUIRE_REDRAWS();  // waits for the windows to be drawn
    Skin skin(packed_skin());
    SampleWindow dressed;
    SampleWindow plain;
    skin.apply(dressed);
    show_and_settle(dressed);
    show_and_settle(plain);

    const Picture picture = render(dressed);
    EXPECT_TRUE(near(picture.at(bare_x, bare_y), back_color, 2)) << str(picture.at(bare_x, bare_y));
    const Picture undressed = render(plain);
    EXPECT_FALSE(near(undressed.at(bare_x, bare_y), back_color, 20))
        << str(undressed.at(bare_x, bare_y));
    EXPECT_FALSE(plain.get_style_context()->has_class(skinned_window_class));

    if (const char* path = std::getenv("TWK_SKIN_SCREENSHOT")) {
        // For the picture, keyboard focus shown on Help as after a Tab.
        dressed.buttons().back()->grab_focus();
        dressed.set_focus_visible(true);
        show_and_settle(dressed);
        render(dressed).save_to_png(path);
    }
}

TEST(Skin, OneSkinDressesEveryWindowItIsGivenAgainAndAgain) {
    TWK_REQUIRE_REDRAWS();  // waits for the windows to be drawn
    Skin skin(packed_skin());
    SampleWindow main_window;
    skin.apply(main_window);
    skin.apply(main_window);  // a second dressing changes nothing
    show_and_settle(main_window);
    EXPECT_TRUE(near(render(main_window).at(bare_x, bare_y), back_color, 2));

    // Like the About window: a new window each time, dressed by the same skin.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening + 1));
        auto about = std::make_unique<Gtk::Window>();
        about->set_default_size(160, 80);
        skin.apply(*about);
        show_and_settle(*about);
        const Picture picture = render(*about);
        EXPECT_TRUE(near(picture.at(80, 40), back_color, 2)) << str(picture.at(80, 40));
        about->close();
    }
}

TEST(Skin, HeaderButtonsFitTheirFixedSize) {
    TWK_REQUIRE_REDRAWS();  // waits for the windows to be drawn
    Skin skin(packed_skin());
    SampleWindow window;
    skin.apply(window);
    show_and_settle(window);
    for (auto& button : window.buttons()) {
        SCOPED_TRACE(button->get_label());
        int min_w = 0, nat_w = 0, min_h = 0, nat_h = 0;
        button->get_preferred_width(min_w, nat_w);
        button->get_preferred_height_for_width(49, min_h, nat_h);
        EXPECT_LE(nat_w, 49);
        EXPECT_LE(nat_h, 24);
        const Gdk::Rectangle box = bounds_in(*button, window);
        EXPECT_EQ(box.get_width(), 49);
        EXPECT_EQ(box.get_height(), 24);
    }
}

TEST(Skin, ButtonsAndHeaderAreDrawnFromTheSkinImages) {
    TWK_REQUIRE_REDRAWS();  // waits for the windows to be drawn
    const SkinData data = packed_skin();
    Skin skin(data);
    SampleWindow window;
    skin.apply(window);
    show_and_settle(window);
    const Picture picture = render(window);

    // The header's corners: the panel image's unscaled 8 px corners over the panel colour
    // (the frame's top edge lies 5 px above the window); its middle: the image's middle.
    const SkinImage* panel = data.find_image("galaxy.bmp");
    const Gdk::Rectangle header = bounds_in(window.header(), window);
    const int hx = header.get_x(), hy = header.get_y();
    const int hw = header.get_width(), hh = header.get_height();
    struct Spot {
        int x, y;         // in the widget
        uint32_t ix, iy;  // in the image
    };
    for (const Spot& s : {Spot{2, 6, 2, 6}, Spot{6, 7, 6, 7}, Spot{hw - 3, hh - 2, 313, 165},
                          Spot{hw - 7, hh - 6, 309, 161}}) {
        const Rgb expected = over(*panel, s.ix, s.iy, data.panel_color);
        const Rgb got = picture.at(hx + s.x, hy + s.y);
        EXPECT_TRUE(near(got, expected, 4))
            << "header at " << s.x << "," << s.y << ": " << str(got) << " want " << str(expected);
    }
    // Between the first two buttons, half-way down: the middle of the image, stretched.
    const Rgb face = picture.at(hx + 60, hy + hh / 2);
    EXPECT_TRUE(near(face, over(*panel, 158, 83, data.panel_color), 10)) << str(face);

    // Buttons, each in one state: its state's image, the unscaled 6 px corners over the
    // header's face and the middle (a vertical gradient) stretched beside the caption.
    struct State {
        size_t button;  // Back, Stop, Home: short captions leave room beside them
        Gtk::StateFlags flags;
        uint32_t column;  // in the button image
    };
    const State states[] = {
        {0, Gtk::STATE_FLAG_NORMAL, 0},
        {3, Gtk::STATE_FLAG_PRELIGHT, 1},
        {4, Gtk::STATE_FLAG_ACTIVE, 2},
    };
    for (const State& state : states) {
        window.buttons()[state.button]->set_state_flags(state.flags, false);
    }
    show_and_settle(window);
    const Picture states_picture = render(window);
    for (const State& state : states) {
        Gtk::Button& widget = *window.buttons()[state.button];
        SCOPED_TRACE(widget.get_label());
        const SkinImage image =
            crop(*data.find_image("galaxy-button.bmp"), 24 * state.column, 0, 24, 28);
        const Gdk::Rectangle box = bounds_in(widget, window);
        const int bx = box.get_x(), by = box.get_y();
        auto under = [&](int y) { return states_picture.at(bx - 2, by + y); };
        for (const Spot& s : {Spot{3, 3, 3, 3}, Spot{45, 20, 20, 24}, Spot{2, 21, 2, 25}}) {
            const Rgb expected = over(image, s.ix, s.iy, under(s.y));
            const Rgb got = states_picture.at(bx + s.x, by + s.y);
            EXPECT_TRUE(near(got, expected, 4))
                << "corner " << s.x << "," << s.y << ": " << str(got) << " want " << str(expected);
        }
        for (int y : {7, 12, 16}) {
            const uint32_t iy = 6 + static_cast<uint32_t>((y - 6) * 16 / 12);
            const Rgb expected = over(image, 12, iy, under(y));
            const Rgb got = states_picture.at(bx + 7, by + y);
            EXPECT_TRUE(near(got, expected, 8))
                << "middle row " << y << ": " << str(got) << " want " << str(expected);
        }
    }
}

// A window holding only a header frame 560 x 52 px: styled by the sheet, or drawing the
// panel picture the skin makes for its size.
class HeaderWindow : public Gtk::Window {
  public:
    HeaderWindow(Skin& skin, bool drawn) {
        set_default_size(560, 52);
        set_decorated(false);
        TwipsLayout& header = drawn ? m_drawn : m_styled;
        header.get_style_context()->add_class(skin_header_class);
        if (drawn) {
            m_drawn.get_style_context()->add_class(skin_drawn_panel_class);
            m_drawn.set_backdrop(
                [&skin](int w, int h, int scale) { return skin.panel_surface(w, h, scale); });
        }
        add(header);
    }

  private:
    TwipsLayout m_styled;  // its background drawn from the style sheet
    TwipsLayout m_drawn;
};

TEST(Skin, HeaderDrawingItsPanelLooksLikeTheStyledOne) {
    TWK_REQUIRE_REDRAWS();  // waits for the windows to be drawn
    Skin skin(packed_skin());
    HeaderWindow styled(skin, false), drawn(skin, true);
    skin.apply(styled);
    skin.apply(drawn);
    show_and_settle(styled);
    show_and_settle(drawn);
    const Picture want = render(*styled.get_child());
    const Picture got = render(*drawn.get_child());
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_GE(got.width, 100);
    // Corners and edges pixel for pixel; the stretched middle within the filters' difference.
    int off = 0;
    for (int y = 0; y < got.height; ++y) {
        for (int x = 0; x < got.width; ++x) {
            const bool edge = x < 8 || y < 8 || x >= got.width - 8 || y >= got.height - 8;
            const bool corner = (x < 8 || x >= got.width - 8) && (y < 8 || y >= got.height - 8);
            if (!near(got.at(x, y), want.at(x, y), corner ? 2 : edge ? 32 : 12)) {
                if (++off <= 5) {
                    ADD_FAILURE() << "at " << x << "," << y << ": " << str(got.at(x, y)) << " want "
                                  << str(want.at(x, y));
                }
            }
        }
    }
    EXPECT_EQ(off, 0);
}

TEST(Skin, PanelPictureIsMadeAgainOnlyWhenTheHeaderChangesSize) {
    TWK_REQUIRE_REDRAWS();  // waits for the windows to be drawn
    Skin skin(packed_skin());
    Gtk::Window window;
    window.set_default_size(300, 40);
    TwipsLayout header;
    Gtk::Label moving("moving");
    header.put(moving, {0, 0, 600, 300});
    int made = 0;
    std::pair<int, int> last_size;
    header.set_backdrop([&](int w, int h, int scale) {
        ++made;
        last_size = {w, h};
        return skin.panel_surface(w, h, scale);
    });
    window.add(header);
    skin.apply(window);
    show_and_settle(window);
    ASSERT_EQ(made, 1);
    EXPECT_EQ(last_size, std::make_pair(header.get_width(), header.get_height()));
    for (int i = 1; i <= 5; ++i) {
        header.set_rect(moving, {static_cast<float>(150 * i), 0, 600, 300});
        show_and_settle(window);
    }
    EXPECT_EQ(made, 1);
    window.set_default_size(400, 60);
    header.set_size_request(400, 60);
    show_and_settle(window);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(last_size, std::make_pair(400, 60));
}

TEST(Skin, PickerListIsAPanelColouredBox) {
    TWK_REQUIRE_REDRAWS();  // waits for the windows to be drawn
    const SkinData data = packed_skin();
    Skin skin(data);
    SampleWindow window;
    skin.apply(window);
    show_and_settle(window);

    DropDownList& picker = window.categories();
    auto* face = dynamic_cast<Gtk::Button*>(picker.get_child());
    ASSERT_NE(face, nullptr);
    face->clicked();  // opens the list
    Gtk::Window& popup = picker.list_window();
    Gtk::TreeView& list = picker.list_view();
    ASSERT_TRUE(spin_until([&] { return picker.is_open() && list.get_mapped(); }));
    ASSERT_TRUE(e2e::wait_for_frames(list));
    Picture picture = render(popup);
    if (const char* path = std::getenv("TWK_SKIN_SCREENSHOT")) {
        picture.save_to_png(std::string(path) + ".list.png");
    }

    // Rows: Books, Computers (picked), Garden, Music. Their right ends hold no text.
    ASSERT_EQ(list.get_model()->children().size(), 4u);
    auto right_end = [&](int row) {
        Gdk::Rectangle area;
        list.get_background_area(Gtk::TreeModel::Path(std::to_string(row)), *list.get_column(0),
                                 area);
        int x = 0, y = 0;
        list.convert_bin_window_to_widget_coords(area.get_x() + area.get_width() - 2,
                                                 area.get_y() + area.get_height() / 2, x, y);
        int px = 0, py = 0;
        EXPECT_TRUE(list.translate_coordinates(popup, x, y, px, py));
        return picture.at(px, py);
    };
    EXPECT_TRUE(near(right_end(3), data.panel_color, 2)) << str(right_end(3));
    EXPECT_FALSE(near(right_end(1), data.panel_color, 30))
        << "the picked entry stands out: " << str(right_end(1));
    face->clicked();  // and closes it
    EXPECT_TRUE(spin_until([&] { return !picker.is_open(); }));
}

TEST(Skin, ColourSettingsDecideWhatTakesTheBackColour) {
    TWK_REQUIRE_REDRAWS();  // waits for the windows to be drawn
    struct Case {
        bool skin_client_area;
        bool apply_colors;
        bool window_back;
        bool entry_back;
    };
    const Case cases[] = {
        {true, false, true, false},
        {true, true, true, true},
        {false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("client area ") + (c.skin_client_area ? "on" : "off") +
                     ", apply colours " + (c.apply_colors ? "on" : "off"));
        SkinData data = packed_skin();
        data.skin_client_area = c.skin_client_area;
        data.apply_colors = c.apply_colors;
        Skin skin(data);
        SampleWindow window;
        skin.apply(window);
        show_and_settle(window);
        const Picture picture = render(window);
        EXPECT_EQ(near(picture.at(bare_x, bare_y), back_color, 2), c.window_back)
            << str(picture.at(bare_x, bare_y));
        int ex = 0, ey = 0;
        ASSERT_TRUE(window.entry().translate_coordinates(window, 0, 0, ex, ey));
        const Rgb entry = picture.at(ex + window.entry().get_width() - 6, ey + 4);
        EXPECT_EQ(near(entry, back_color, 2), c.entry_back) << str(entry);
    }
}

TEST(Skin, FromResourceReadsThePackedSkin) {
#ifdef TRADEWICK_SKIN_GRESOURCE_FOR_TESTS
    // A static initialiser runs once per process, so the resource is registered a single time even
    // when the test is repeated.
    static auto resource = [] {
        auto r = Gio::Resource::create_from_file(TRADEWICK_SKIN_GRESOURCE_FOR_TESTS);
        r->register_global();
        return r;
    }();
#endif
    const auto skin = Skin::from_resource(resource_path);
    ASSERT_NE(skin, nullptr);
    // Compares the whole parsed data, so the linked resource must hold the same skin as the file
    // the other tests read.
    EXPECT_EQ(skin->data(), packed_skin());
    EXPECT_THROW(Skin::from_resource("/org/tradewick/skin/missing.skin"), Gio::ResourceError);
}

// The program's skin comes with the sheet the build made, its images stored as resources: it
// must parse cleanly, inline nothing, and dress a window exactly as the sheet made from the
// skin's data does, every state of the buttons included.
TEST(Skin, SheetMadeAtBuildTimeLooksLikeTheOneMadeAtStart) {
    TWK_REQUIRE_REDRAWS();  // waits for the windows to be drawn
    auto made = Skin::from_resource(resource_path);
    ASSERT_NE(made, nullptr);
    const std::string css = made->css();
    EXPECT_EQ(css.find("data:"), std::string::npos);
    EXPECT_NE(css.find("url(\"resource:///org/tradewick/skin/standard/images/"), std::string::npos);
    const std::vector<std::string> errors = css_parse_errors(css);
    EXPECT_TRUE(errors.empty()) << errors.front();

    // One skin on the display at a time: both give the same rules. The pointer may lie where
    // the window maps, and whether its hover reached a control before the picture is a race:
    // neither window takes the pointer.
    auto picture_with = [](Skin& skin) {
        SampleWindow window;
        // An empty input shape: the pointer passes through the window.
        gtk_widget_realize(GTK_WIDGET(window.gobj()));
        window.input_shape_combine_region(Cairo::Region::create());
        skin.apply(window);
        const Gtk::StateFlags states[] = {Gtk::STATE_FLAG_NORMAL, Gtk::STATE_FLAG_PRELIGHT,
                                          Gtk::STATE_FLAG_ACTIVE};
        for (size_t i = 0; i < window.buttons().size(); ++i) {
            window.buttons()[i]->set_state_flags(states[i % 3], false);
        }
        show_and_settle(window);
        return render(window);
    };
    Picture from_resource_picture = picture_with(*made);
    made.reset();
    Skin inlined(packed_skin());
    const Picture inlined_picture = picture_with(inlined);
    ASSERT_EQ(from_resource_picture.width, inlined_picture.width);
    ASSERT_EQ(from_resource_picture.height, inlined_picture.height);
    size_t differing = 0;
    int left = inlined_picture.width, top = inlined_picture.height, right = -1, bottom = -1;
    for (int y = 0; y < inlined_picture.height; ++y) {
        for (int x = 0; x < inlined_picture.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * inlined_picture.width + x) * 4;
            if (!std::equal(&inlined_picture.rgba[i], &inlined_picture.rgba[i] + 4,
                            &from_resource_picture.rgba[i])) {
                ++differing;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_EQ(differing, 0u) << "in x " << left << ".." << right << ", y " << top << ".." << bottom;
}

TEST(Skin, SkinWithoutItsImagesIsRefused) {
    for (const char* name : {"galaxy-button.bmp", "galaxy.bmp", "radiobuttons.tga"}) {
        SCOPED_TRACE(name);
        SkinData data = packed_skin();
        // Only one image is removed per round, from a fresh copy, so each of the three is shown to
        // be required by itself.
        std::erase_if(data.images, [&](const SkinImage& i) { return i.name == name; });
        EXPECT_THROW(Skin{data}, std::runtime_error);
    }
}

TEST(SkinLabel, CarriageReturnsStartLines) {
    TWK_REQUIRE_REDRAWS();  // waits for the windows to be drawn
    struct Case {
        const char* caption;
        int lines;
    };
    const Case cases[] = {
        {"Created by Halvern\rThanks", 2},
        {"one\r\ntwo", 2},
        {"one\r\rthree", 3},
        {"no break", 1},
        {"trailing\r", 2},
    };
    Gtk::Window window;
    SkinLabel label;
    window.add(label);
    show_and_settle(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        label.set_caption(c.caption);
        EXPECT_EQ(label.caption(), c.caption);
        EXPECT_EQ(label.get_layout()->get_line_count(), c.lines);
    }
}

TEST(SkinLabel, LongLinesWrapWithinTheLabelWidth) {
    TWK_REQUIRE_REDRAWS();  // waits for the windows to be drawn
    Skin skin(packed_skin());
    Gtk::Window window;
    Gtk::Fixed fixed;
    SkinLabel label;
    label.set_font("MS Sans Serif", 8.25, 700);
    const std::string credit = "Created by Halvern";
    label.set_caption(credit +
                      "\rThis program is an all-in-one solution to your online shopping. Quick "
                      "hellos go to these people that have been close to me - Kestrel_Z, Lunette, "
                      "Ironwisp and Marisol. Thanks a lot!");
    label.set_size_request(185, 97);  // 2775 x 1455 twips
    fixed.put(label, 0, 0);
    window.add(fixed);
    skin.apply(window);
    show_and_settle(window);

    auto layout = label.get_layout();
    EXPECT_GE(layout->get_line_count(), 4);
    EXPECT_EQ(layout->get_line(0)->get_length(), static_cast<int>(credit.size()));
    EXPECT_EQ(layout->get_line(1)->get_start_index(), static_cast<int>(credit.size()) + 1);
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    EXPECT_LE(width, 185);
    EXPECT_NE(label.caption().find("Halvern\rThis"), std::string::npos);
}

TEST(SkinLabel, MnemonicCaptionUnderlinesItsKey) {
    TWK_REQUIRE_REDRAWS();  // waits for the windows to be drawn
    Gtk::Window window;
    Gtk::Box box;
    SkinLabel label;
    DropDownList target;
    box.pack_start(label);
    box.pack_start(target);
    window.add(box);
    label.set_caption_with_mnemonic("Select &Category");
    label.set_mnemonic_widget(target);
    show_and_settle(window);

    EXPECT_EQ(label.caption(), "Select &Category");
    EXPECT_EQ(label.get_text(), "Select Category");
    EXPECT_TRUE(label.get_use_underline());
    EXPECT_EQ(label.get_mnemonic_keyval(), GDK_KEY_c);  // GTK 3 gives the key's lower case
    EXPECT_EQ(label.get_mnemonic_widget(), &target);

    // A later plain caption shows its ampersands and underscores as they are.
    label.set_caption("Fish & Chips_");
    EXPECT_EQ(label.get_text(), "Fish & Chips_");
    EXPECT_EQ(label.get_mnemonic_keyval(), GDK_KEY_VoidSymbol);
}

TEST(SkinLabel, FontIsSetThroughPangoAttributes) {
    struct Case {
        double size;
        int weight;
    };
    for (const Case& c : {Case{8.25, 400}, Case{8.25, 700}, Case{12.0, 400}}) {
        SCOPED_TRACE(std::to_string(c.size) + " pt, weight " + std::to_string(c.weight));
        SkinLabel label;
        label.set_caption_with_mnemonic("Select &Category");
        label.set_font("MS Sans Serif", c.size, c.weight);
        Pango::AttrList attrs = label.get_attributes();
        ASSERT_TRUE(attrs.gobj());
        // A new iterator stands at the start of the text, so the font read below is the one in
        // force at the first character.
        PangoAttrIterator* it = pango_attr_list_get_iterator(attrs.gobj());
        PangoFontDescription* font = pango_font_description_new();
        pango_attr_iterator_get_font(it, font, nullptr, nullptr);
        EXPECT_STREQ(pango_font_description_get_family(font), "MS Sans Serif");
        // Pango counts sizes in 1024ths of a point: 8.25 becomes 8448 and 12 becomes 12288.
        EXPECT_EQ(pango_font_description_get_size(font), std::lround(c.size * PANGO_SCALE));
        EXPECT_EQ(pango_font_description_get_weight(font), c.weight);
        // The family name checked above belongs to the description, so it is freed only after the
        // checks. Neither it nor the iterator is managed by a wrapper.
        pango_font_description_free(font);
        pango_attr_iterator_destroy(it);
        EXPECT_TRUE(label.get_use_underline());  // the mnemonic survives the font
    }
}

}  // namespace
}  // namespace tradewick::components
