// The tray's images on Windows: PNGs decoded by WIC into straight RGBA, and
// RGBA turned into an icon whose pixels, read back, keep their alpha.
#include <gtest/gtest.h>

#include <vector>

#include "tray/icons.hpp"
#include "windows/icon_image.hpp"
#include "windows/png_image.hpp"

namespace kestrune::windows {
namespace {

// A 2 × 2 RGBA PNG: opaque red, half-transparent green, transparent blue, (10, 20, 30, 200).
const std::vector<std::uint8_t> two_by_two_png = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d,
    0x24, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
    0x1f, 0x08, 0x1b, 0x18, 0x40, 0x34, 0x97, 0x88, 0xdc, 0x09, 0x00, 0x37, 0x49, 0x05, 0x81, 0x96,
    0xad, 0x25, 0x39, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

const std::vector<std::uint8_t> two_by_two_rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 200};

class ComApartment {
public:
    ComApartment() : started_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (started_) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool started_;
};

TEST(WindowsPngImage, DecodesStraightRgbaAndRefusesWhatIsNoPng) {
    ComApartment com;
    auto factory = make_imaging_factory();
    ASSERT_TRUE(factory) << factory.error();

    const auto small = decode_png_image(*factory->get(), two_by_two_png);
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(small->width, 2U);
    EXPECT_EQ(small->height, 2U);
    EXPECT_EQ(small->rgba, two_by_two_rgba);

    const auto idle = decode_png_image(*factory->get(), tray::idle_icon_png());
    ASSERT_TRUE(idle) << idle.error();
    EXPECT_EQ(idle->width, 44U);
    EXPECT_EQ(idle->height, 44U);
    EXPECT_EQ(idle->rgba.size(), 44U * 44U * 4U);

    EXPECT_FALSE(decode_png_image(*factory->get(), {}));
    EXPECT_FALSE(decode_png_image(*factory->get(), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}));
    std::vector<std::uint8_t> truncated(two_by_two_png.begin(), two_by_two_png.begin() + 40);
    EXPECT_FALSE(decode_png_image(*factory->get(), truncated));
}

// The icon's colour bitmap read back top-down as 32-bit BGRA.
std::vector<std::uint8_t> icon_pixels(HICON icon, LONG& width, LONG& height, UniqueBitmap& mask) {
    ICONINFO info{};
    if (::GetIconInfo(icon, &info) == 0) return {};
    UniqueBitmap color(info.hbmColor);
    mask.reset(info.hbmMask);
    BITMAP bitmap{};
    ::GetObjectW(color.get(), sizeof(bitmap), &bitmap);
    width = bitmap.bmWidth;
    height = bitmap.bmHeight;
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof(request.bmiHeader);
    request.bmiHeader.biWidth = width;
    request.bmiHeader.biHeight = -height;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
    HDC screen = ::GetDC(nullptr);
    const int rows = ::GetDIBits(screen, static_cast<HBITMAP>(color.get()), 0, static_cast<UINT>(height), pixels.data(),
                                 &request, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    if (rows != height) return {};
    return pixels;
}

TEST(WindowsIconImage, AnIconKeepsTheImagesPixelsAndAlpha) {
    const platform::RgbaImage image{2, 2, two_by_two_rgba};
    auto icon = icon_from_rgba(image);
    ASSERT_TRUE(icon) << icon.error();
    LONG width = 0;
    LONG height = 0;
    UniqueBitmap mask;
    const auto pixels = icon_pixels(icon->get(), width, height, mask);
    ASSERT_EQ(width, 2);
    ASSERT_EQ(height, 2);
    ASSERT_EQ(pixels.size(), 16U);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pixels[i * 4 + 0], two_by_two_rgba[i * 4 + 2]);  // blue
        EXPECT_EQ(pixels[i * 4 + 1], two_by_two_rgba[i * 4 + 1]);  // green
        EXPECT_EQ(pixels[i * 4 + 2], two_by_two_rgba[i * 4 + 0]);  // red
        EXPECT_EQ(pixels[i * 4 + 3], two_by_two_rgba[i * 4 + 3]);  // alpha, not premultiplied into the colour
    }
    // The mask marks the one fully transparent pixel (bottom left) and nothing else.
    BITMAP mask_bitmap{};
    ASSERT_TRUE(mask);
    ::GetObjectW(mask.get(), sizeof(mask_bitmap), &mask_bitmap);
    std::vector<std::uint8_t> mask_bits(static_cast<std::size_t>(mask_bitmap.bmWidthBytes * mask_bitmap.bmHeight));
    ASSERT_GT(::GetBitmapBits(static_cast<HBITMAP>(mask.get()), static_cast<LONG>(mask_bits.size()), mask_bits.data()),
              0);
    const auto bit = [&](int x, int y) {
        return (mask_bits[static_cast<std::size_t>(y * mask_bitmap.bmWidthBytes + x / 8)] >> (7 - x % 8)) & 1;
    };
    EXPECT_EQ(bit(0, 0), 0);
    EXPECT_EQ(bit(1, 0), 0);
    EXPECT_EQ(bit(0, 1), 1);
    EXPECT_EQ(bit(1, 1), 0);
}

TEST(WindowsIconImage, ShrinksByAveragingWithoutTransparentPixelsLendingColour) {
    // 4 x 2: a left block of opaque red beside transparent white, a right block of two greys.
    const platform::RgbaImage image{4, 2, {255, 0, 0, 255, 255, 255, 255, 0, 100, 100, 100, 255, 200, 200, 200, 255,
                                           255, 0, 0, 255, 255, 255, 255, 0, 100, 100, 100, 255, 200, 200, 200, 255}};
    const auto half = shrunk_to_fit(image, 2);
    ASSERT_EQ(half.width, 2U);
    ASSERT_EQ(half.height, 1U);  // the aspect kept
    // Half covered: half the alpha, and red stays red (not paled by the transparent white).
    EXPECT_EQ(std::vector<std::uint8_t>(half.rgba.begin(), half.rgba.begin() + 4),
              (std::vector<std::uint8_t>{255, 0, 0, 128}));
    EXPECT_EQ(std::vector<std::uint8_t>(half.rgba.begin() + 4, half.rgba.end()),
              (std::vector<std::uint8_t>{150, 150, 150, 255}));

    // 44 to 16, as the tray's artwork goes to a small icon at 96 DPI: fractional
    // coverage, a fully transparent corner stays transparent.
    platform::RgbaImage big{44, 44, std::vector<std::uint8_t>(44 * 44 * 4, 0)};
    for (std::size_t i = 0; i < 44 * 21; ++i) big.rgba[i * 4 + 2] = big.rgba[i * 4 + 3] = 255;  // 21 rows of blue
    const auto small = shrunk_to_fit(big, 16);
    ASSERT_EQ(small.width, 16U);
    ASSERT_EQ(small.height, 16U);
    EXPECT_EQ(small.rgba[3], 255);  // top left: opaque blue
    EXPECT_EQ(small.rgba[2], 255);
    EXPECT_EQ(small.rgba[(15 * 16 + 15) * 4 + 3], 0);  // bottom right: transparent
    // Row 7 covers rows 19.25 to 22 of the image: 1.75 of its 2.75 are blue.
    EXPECT_EQ(small.rgba[(7 * 16) * 4 + 3], 162);
    EXPECT_EQ(small.rgba[(7 * 16) * 4 + 2], 255);

    EXPECT_EQ(shrunk_to_fit(image, 4), image);  // already fits: as it is
    EXPECT_EQ(shrunk_to_fit(image, 16), image);
}

TEST(WindowsIconImage, RefusesImagesThatAreNotWhatTheySay) {
    EXPECT_FALSE(icon_from_rgba({0, 0, {}}));
    EXPECT_FALSE(icon_from_rgba({2, 2, std::vector<std::uint8_t>(15)}));
    EXPECT_FALSE(icon_from_rgba({4096, 1, std::vector<std::uint8_t>(4096 * 4)}));
}

}  // namespace
}  // namespace kestrune::windows
