// The skin's style sheet as text: every placeholder filled, every rule scoped to dressed
// windows, the settings' blocks, the hue and the images it needs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/skin_style.h"

#ifndef TRADEWICK_SKIN_FILE_FOR_TESTS
#error "TRADEWICK_SKIN_FILE_FOR_TESTS must name the packed skin file"
#endif

namespace tradewick::components {
namespace {

SkinData packed_skin() {
    // Read afresh on each call, so a test may change its copy. If the file does not open there are
    // no bytes, and parse_skin throws on the empty input.
    std::ifstream in(TRADEWICK_SKIN_FILE_FOR_TESTS, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    return parse_skin(bytes);
}

// The two settings that add blocks to the sheet.
struct Blocks {
    // This one puts the back colour on the window's background, the next on widgets such as
    // entries; either works without the other.
    bool skin_client_area;
    bool apply_colors;
};
constexpr Blocks every_blocks[] = {{true, false}, {true, true}, {false, true}, {false, false}};

std::string trace(Blocks b) {
    return std::string("client area ") + (b.skin_client_area ? "on" : "off") + ", apply colours " +
           (b.apply_colors ? "on" : "off");
}

SkinData packed_skin_with(Blocks b) {
    SkinData data = packed_skin();
    data.skin_client_area = b.skin_client_area;
    data.apply_colors = b.apply_colors;
    return data;
}

// `css` without its comments.
std::string without_comments(const std::string& css) {
    // Copies the stretches between comments. When no comment is left, open is npos, so substr
    // takes the rest and the loop ends; otherwise the scan goes on past the two-character end
    // mark.
    std::string rules;
    for (size_t at = 0; at < css.size();) {
        const size_t open = css.find("/*", at);
        rules += css.substr(at, open - at);
        at = open == std::string::npos ? css.size() : css.find("*/", open) + 2;
    }
    return rules;
}

std::string trim(std::string s) {
    // The blank case needs its own answer, since substr from npos would throw std::out_of_range.
    const auto first = s.find_first_not_of(" \n");
    return first == std::string::npos ? std::string()
                                      : s.substr(first, s.find_last_not_of(" \n") - first + 1);
}

TEST(SkinStyle, SheetIsScopedToDressedWindows) {
    for (const Blocks& b : every_blocks) {
        SCOPED_TRACE(trace(b));
        const std::string css = skin_style_sheet(packed_skin_with(b));
        EXPECT_EQ(css.find("{{"), std::string::npos) << "unfilled placeholder";

        // Every selector of every rule starts at a dressed window. (Plain scanning: std::regex
        // recurses per character and overflows the stack on the inlined images.)
        const std::string rules = without_comments(css);
        int selectors = 0;
        for (size_t at = 0; (at = rules.find_first_not_of(" \n", at)) != std::string::npos;) {
            const size_t open = rules.find('{', at);
            const size_t close = rules.find('}', open);
            // One check covers both marks: when the opening brace is missing, open is npos and so
            // is the search from there.
            ASSERT_NE(close, std::string::npos) << "unbalanced rule at " << at;
            std::stringstream list(rules.substr(at, open - at));
            for (std::string selector; std::getline(list, selector, ',');) {
                // rfind limited to position 0 is a starts-with test that does not search the rest.
                EXPECT_EQ(trim(selector).rfind("window.tw-skinned", 0), 0u) << trim(selector);
                ++selectors;
            }
            at = close + 1;
        }
        // Without a floor, an empty sheet would pass the loop above.
        EXPECT_GT(selectors, 20);
    }
}

// The selectors of the rules of `css` that hold `declaration`.
std::set<std::string> selectors_declaring(const std::string& css, const std::string& declaration) {
    // Walks the rules like the scope test, but matches the declaration as plain text within the
    // block, so spacing counts and a short text may match inside a longer property. A selector
    // that declares it in several rules appears once.
    const std::string rules = without_comments(css);
    std::set<std::string> out;
    for (size_t at = 0; (at = rules.find_first_not_of(" \n", at)) != std::string::npos;) {
        const size_t open = rules.find('{', at);
        const size_t close = rules.find('}', open);
        if (close == std::string::npos) {
            // ASSERT macros return without a value and so do not compile in a function with a
            // result; this records the failure and hands back what was found so far.
            ADD_FAILURE() << "unbalanced rule at " << at;
            break;
        }
        if (rules.substr(open, close - open).find(declaration) != std::string::npos) {
            std::stringstream list(rules.substr(at, open - at));
            for (std::string selector; std::getline(list, selector, ',');) {
                out.insert(trim(selector));
            }
        }
        at = close + 1;
    }
    return out;
}

TEST(SkinStyle, ColourSettingsDecideWhatTakesTheBackColour) {
    struct Case {
        Blocks blocks;
        bool window_back;
        bool entry_back;
    };
    // window_back follows skin_client_area and entry_back follows apply_colors, in all four
    // combinations.
    const Case cases[] = {
        {{true, false}, true, false},
        {{true, true}, true, true},
        {{false, true}, false, true},
        {{false, false}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(trace(c.blocks));
        SkinData data = packed_skin_with(c.blocks);
        data.back_color = {1, 2, 3};  // a colour nothing else in the sheet has
        const auto back =
            selectors_declaring(skin_style_sheet(data), "background-color: rgb(1,2,3)");
        EXPECT_EQ(back.contains("window.tw-skinned.background"), c.window_back);
        EXPECT_EQ(back.contains("window.tw-skinned entry"), c.entry_back);
        for (const std::string& selector : back) {
            // With apply_colors off the colour may reach just the window itself; another selector
            // carrying it fails.
            EXPECT_TRUE(selector == "window.tw-skinned" ||
                        selector == "window.tw-skinned.background" || c.blocks.apply_colors)
                << selector;
        }
    }
}

TEST(SkinStyle, EachColourGoesWhereItBelongs) {
    SkinData data = packed_skin();
    // Colours nothing else in the sheet has.
    data.fore_color = {4, 5, 6};
    data.panel_color = {7, 8, 9};
    data.panel_text_color = {10, 11, 12};
    const std::string css = skin_style_sheet(data);
    struct Case {
        const char* declaration;
        const char* selector;
    };
    const Case cases[] = {
        {"  color: rgb(4,5,6)", "window.tw-skinned"},
        {"  color: rgb(4,5,6)", "window.tw-skinned label.tw-skin-label"},
        {"background-color: rgb(7,8,9)", "window.tw-skinned .tw-header"},
        {"background-color: rgb(7,8,9)", "window.tw-skinned.tw-picker-list treeview.view"},
        {"  color: rgb(10,11,12)", "window.tw-skinned .tw-header"},
        {"  color: rgb(10,11,12)", "window.tw-skinned button"},
        {"  color: rgb(10,11,12)", "window.tw-skinned .tw-header label.tw-skin-label"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(selectors_declaring(css, c.declaration).contains(c.selector))
            << c.selector << " has no \"" << c.declaration << "\"";
    }
}

// `css` with the data of every inlined image left out.
std::string without_image_data(const std::string& css) {
    // An inlined image shrinks to "url()" and the text around it stays, so two sheets can be
    // compared apart from their pixels. The scan resumes two characters on, past the closing quote
    // and bracket.
    constexpr std::string_view start = "url(\"data:";
    std::string out;
    size_t at = 0;
    for (size_t url; (url = css.find(start, at)) != std::string::npos;) {
        const size_t end = css.find("\")", url);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unclosed url at " << url;
            break;
        }
        out += css.substr(at, url - at) + "url()";
        at = end + 2;
    }
    return out + css.substr(at);
}

TEST(SkinStyle, HueTurnsTheImagesAndNothingElse) {
    SkinData data = packed_skin();
    // The sheet taken next serves as the unturned reference, so the skin must start at hue 0.
    ASSERT_EQ(data.hue, 0);
    const std::string as_drawn = skin_style_sheet(data);
    data.hue = 360;
    EXPECT_EQ(skin_style_sheet(data), as_drawn);
    data.hue = 120;
    const std::string turned = skin_style_sheet(data);
    EXPECT_NE(turned, as_drawn);
    EXPECT_EQ(without_image_data(turned), without_image_data(as_drawn));
    // Shows that the sheet does hold inlined images, so the comparison above had something to
    // leave out.
    EXPECT_NE(without_image_data(as_drawn), as_drawn);
}

// A sheet whose images live elsewhere: each image is asked for once under a name of its own,
// and inlining what is asked for gives back the start's sheet, so the rules cannot drift apart.
TEST(SkinStyle, ImagesReachedByNameGiveTheSameSheet) {
    SkinData data = packed_skin();
    data.hue = 120;
    std::vector<std::string> ids;
    // The callback receives a name and the image and returns the CSS value to put in its place.
    // The name is copied, as a string_view does not own its text.
    const std::string named = skin_style_sheet(data, [&ids](std::string_view id, const SkinImage&) {
        ids.emplace_back(id);
        return "url(\"resource:///x/" + std::string(id) + ".png\")";
    });
    EXPECT_EQ(named.find("data:"), std::string::npos);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    for (const std::string& id : {std::string("panel-edges"), std::string("check-on@2x"),
                                  std::string("button-pressed-middle")}) {
        EXPECT_NE(named.find("resource:///x/" + id + ".png"), std::string::npos) << id;
    }
    EXPECT_EQ(
        skin_style_sheet(data, [](std::string_view,
                                  const SkinImage& image) { return skin_image_data_url(image); }),
        skin_style_sheet(data));
    // A default SkinData has no images, so the sheet is refused even though the callback could
    // answer for them.
    EXPECT_THROW(skin_style_sheet(SkinData{},
                                  [](std::string_view, const SkinImage&) { return std::string(); }),
                 std::invalid_argument);
}

TEST(SkinStyle, SkinWithoutOneOfItsImagesHasNoSheet) {
    EXPECT_EQ(missing_style_image(packed_skin()), "");
    for (const char* name : {"galaxy-button.bmp", "checkboxes.tga", "radiobuttons.tga",
                             "galaxy-h-slider.bmp", "galaxy-v-slider.bmp", "galaxy.bmp"}) {
        SCOPED_TRACE(name);
        // Reloaded for each name, so exactly one image is absent and it is the one that must be
        // reported; an empty result means that nothing is missing.
        SkinData data = packed_skin();
        std::erase_if(data.images, [&](const SkinImage& i) { return i.name == name; });
        EXPECT_EQ(missing_style_image(data), name);
        EXPECT_THROW(skin_style_sheet(data), std::invalid_argument);
    }
}

}  // namespace
}  // namespace tradewick::components
