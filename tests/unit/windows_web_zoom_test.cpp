// The main window's zoom on WebView2: the factor the controller is given and
// the keys that become the zoom menu events.
#include <gtest/gtest.h>

#include <cmath>

#include "windows/web_zoom.hpp"

namespace kestrune::windows {
namespace {

TEST(WindowsWebZoom, FactorsTheControllerTakes) {
    struct Case {
        double factor;
        std::optional<double> given;
    };
    const Case cases[] = {{1.0, 1.0},  {0.6, 0.6},    {2.0, 2.0}, {1.2000000000000002, 1.2000000000000002},
                          {0.1, 0.25}, {9.0, 5.0},    {0.0, {}},  {-1.0, {}},
                          {NAN, {}},   {INFINITY, {}}};
    for (const auto& c : cases) {
        const auto given = webview_zoom_factor(c.factor);
        if (c.given) {
            ASSERT_TRUE(given) << c.factor;
            EXPECT_EQ(*given, *c.given) << c.factor;
        } else {
            EXPECT_FALSE(given) << c.factor;
        }
    }
}

TEST(WindowsWebZoom, KeysOfTheZoomMenuEvents) {
    struct Case {
        UINT key;
        bool ctrl, alt;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {VK_OEM_PLUS, true, false, "zoom-in"},
        {VK_ADD, true, false, "zoom-in"},
        {VK_OEM_MINUS, true, false, "zoom-out"},
        {VK_SUBTRACT, true, false, "zoom-out"},
        {'0', true, false, "zoom-actual"},
        {VK_NUMPAD0, true, false, "zoom-actual"},
        {VK_OEM_PLUS, false, false, {}},
        {'0', false, false, {}},
        {VK_OEM_PLUS, true, true, {}},
        {'1', true, false, {}},
        {'P', true, false, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(zoom_menu_id(c.key, c.ctrl, c.alt), c.id) << c.key;
}

}  // namespace
}  // namespace kestrune::windows
