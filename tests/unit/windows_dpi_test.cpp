// Logical pixels to physical ones: the configured sizes at the monitor's scale.
#include <gtest/gtest.h>

#include "windows/dpi.hpp"

namespace kestrune::windows {
namespace {

TEST(WindowsDpi, LogicalPixelsScaleWithTheMonitorsDpi) {
    struct Case {
        double logical;
        UINT dpi;
        int physical;
    };
    for (const Case& c : {Case{1280, 96, 1280}, Case{1280, 120, 1600}, Case{1280, 144, 1920}, Case{440, 192, 880},
                          Case{381, 144, 572}, Case{0, 144, 0}})
        EXPECT_EQ(scaled_pixels(c.logical, c.dpi), c.physical) << c.logical << " at " << c.dpi;
    EXPECT_DOUBLE_EQ(scale_of_dpi(96), 1.0);
    EXPECT_DOUBLE_EQ(scale_of_dpi(168), 1.75);
    EXPECT_DOUBLE_EQ(scale_of_dpi(0), 1.0);
}

TEST(WindowsDpi, TheOuterSizeAddsTheFrameToTheScaledInside) {
    platform::WindowConfig config;
    config.width = 400;
    config.height = 300;
    config.min_width = 500;  // the minimum wins over a smaller size
    const DWORD style = WS_OVERLAPPEDWINDOW;
    const ScaledSize at_100 = outer_size_for(config, style, 0, 96);
    const ScaledSize at_200 = outer_size_for(config, style, 0, 192);
    RECT frame{0, 0, 500, 300};
    ASSERT_TRUE(::AdjustWindowRectExForDpi(&frame, style, FALSE, 0, 96));
    EXPECT_EQ(at_100.width, frame.right - frame.left);
    EXPECT_EQ(at_100.height, frame.bottom - frame.top);
    EXPECT_GT(at_200.width, 1000);
    EXPECT_GT(at_200.height, 600);
    const ScaledSize plain = outer_size_for_inner(500, 300, WS_POPUP, 0, 192);
    EXPECT_EQ(plain.width, 1000);
    EXPECT_EQ(plain.height, 600);
}

}  // namespace
}  // namespace kestrune::windows
