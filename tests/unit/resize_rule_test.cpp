/*
 * Feeds client-area sizes, down to 0 x 0, and the minimized flag to the resize rule and compares
 * the view, frame and logo figures with literal ones.
 */
#include "core/resize_rule.h"

#include <gtest/gtest.h>

namespace tradewick {
namespace {

struct ResizeCase {
    const char* name;
    float width, height;
    ResizeResult expected;
};

class ResizeRule : public testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeRule, FitsViewFrameAndLogos) {
    const auto r = apply_resize_rule(GetParam().width, GetParam().height, false);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, GetParam().expected);
}

// For design_size the view is 11070 - 60 by 9180 - 700 and the frame 11070 - 30. The logos are the
// frame width minus 1500, taken after the clamp at 0: width 15 gives -1500, not -1515.
INSTANTIATE_TEST_SUITE_P(
    Layout, ResizeRule,
    testing::Values(
        //                           view W, view H, frame W, logo1, logo2
        ResizeCase{"design_size", 11070, 9180, {11010, 8480, 11040, 9540, 9540}},
        ResizeCase{"widened_by_600", 11670, 9180, {11610, 8480, 11640, 10140, 10140}},
        ResizeCase{"narrow_1500", 1500, 9180, {1440, 8480, 1470, -30, -30}},
        ResizeCase{"full_hd", 28800, 15780, {28740, 15080, 28770, 27270, 27270}},
        ResizeCase{"exactly_zero_view", 60, 700, {0, 0, 30, -1470, -1470}},
        ResizeCase{"too_small_clamps", 15, 15, {0, 0, 0, -1500, -1500}},
        ResizeCase{"nothing_at_all", 0, 0, {0, 0, 0, -1500, -1500}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Layout, MinimizedChangesNothing) {
    EXPECT_FALSE(apply_resize_rule(11070, 9180, true).has_value());
    EXPECT_FALSE(apply_resize_rule(0, 0, true).has_value());
}

TEST(Layout, ViewEndsTwentyTwipsBelowTheClientArea) {
    // Heights start at 700, where the view height reaches 0; below that the clamp would break the
    // sum.
    for (float h : {700.0f, 701.0f, 9180.0f, 16200.0f}) {
        const auto r = apply_resize_rule(11070, h, false);
        EXPECT_EQ(720 + r->browser_height, h + 20) << "client height " << h;
    }
}

}  // namespace
}  // namespace tradewick
