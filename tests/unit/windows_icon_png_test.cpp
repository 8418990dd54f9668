// Icons as PNG bytes (the offline page's "/icon.png"): what is encoded
// decodes to the same pixels, alpha included.
#include <gtest/gtest.h>

#include <objbase.h>

#include "windows/icon_image.hpp"
#include "windows/icon_png.hpp"
#include "windows/png_image.hpp"

namespace kestrune::windows {
namespace {

TEST(WindowsIconPng, AnIconBecomesAPngOfTheSamePixels) {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    platform::RgbaImage image;
    image.width = 16;
    image.height = 8;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Opaque red on the left half, half-transparent blue on the right, one clear corner.
            const bool left = x < image.width / 2;
            const bool clear = x == 0 && y == 0;
            image.rgba.insert(image.rgba.end(),
                              {static_cast<std::uint8_t>(left ? 255 : 0), 0, static_cast<std::uint8_t>(left ? 0 : 255),
                               static_cast<std::uint8_t>(clear ? 0 : (left ? 255 : 128))});
        }
    auto icon = icon_from_rgba(image);
    ASSERT_TRUE(icon) << icon.error();
    auto factory = make_imaging_factory();
    ASSERT_TRUE(factory) << factory.error();

    const auto png = icon_png(*factory->get(), icon->get());
    ASSERT_TRUE(png) << png.error();
    ASSERT_GT(png->size(), 8U);
    EXPECT_EQ(png->substr(1, 3), "PNG");
    const auto decoded = decode_png_image(*factory->get(), std::vector<std::uint8_t>(png->begin(), png->end()));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, image.width);
    EXPECT_EQ(decoded->height, image.height);
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const auto* p = &decoded->rgba[(y * decoded->width + x) * 4];
        return std::vector<int>{int{p[0]}, int{p[1]}, int{p[2]}, int{p[3]}};
    };
    EXPECT_EQ(pixel(3, 4), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(12, 5)[3], 128);
    EXPECT_EQ(pixel(12, 5)[2], 255);

    EXPECT_FALSE(icon_png(*factory->get(), nullptr));
    ::CoUninitialize();
}

}  // namespace
}  // namespace kestrune::windows
