#include "windows/icon_image.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "support/utf16_windows.hpp"

namespace kestrune::windows {

namespace {
constexpr std::uint32_t max_side = 1024;  // tray artwork is tiny; this only rejects garbage
}

support::Status check_icon_image(const platform::RgbaImage& image) {
    if (image.width == 0 || image.height == 0) return support::fail("the image is empty");
    if (image.width > max_side || image.height > max_side)
        return support::fail("the image is too large for a tray icon");
    const auto expected = static_cast<std::size_t>(image.width) * image.height * 4;
    if (image.rgba.size() != expected)
        return support::fail("the image has " + std::to_string(image.rgba.size()) + " bytes instead of " +
                             std::to_string(expected));
    return {};
}

platform::RgbaImage shrunk_to_fit(const platform::RgbaImage& image, std::uint32_t side) {
    if (side == 0 || (image.width <= side && image.height <= side)) return image;
    const double scale = static_cast<double>(side) / std::max(image.width, image.height);
    platform::RgbaImage out;
    out.width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(image.width * scale)));
    out.height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(image.height * scale)));
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    const double step_x = static_cast<double>(image.width) / out.width;
    const double step_y = static_cast<double>(image.height) / out.height;
    for (std::uint32_t oy = 0; oy < out.height; ++oy) {
        const double top = oy * step_y;
        const double bottom = top + step_y;
        for (std::uint32_t ox = 0; ox < out.width; ++ox) {
            const double left = ox * step_x;
            const double right = left + step_x;
            double area = 0;
            double alpha = 0;
            std::array<double, 3> colour{};  // premultiplied by alpha
            for (auto y = static_cast<std::uint32_t>(top); y < image.height && y < bottom; ++y) {
                const double cover_y = std::min<double>(y + 1, bottom) - std::max<double>(y, top);
                for (auto x = static_cast<std::uint32_t>(left); x < image.width && x < right; ++x) {
                    const double weight = cover_y * (std::min<double>(x + 1, right) - std::max<double>(x, left));
                    const std::uint8_t* pixel = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
                    area += weight;
                    alpha += weight * pixel[3];
                    for (std::size_t c = 0; c < 3; ++c) colour[c] += weight * pixel[c] * pixel[3];
                }
            }
            std::uint8_t* to = &out.rgba[(static_cast<std::size_t>(oy) * out.width + ox) * 4];
            to[3] = static_cast<std::uint8_t>(std::lround(area > 0 ? alpha / area : 0));
            for (std::size_t c = 0; c < 3; ++c)
                to[c] = static_cast<std::uint8_t>(alpha > 0 ? std::lround(std::min(255.0, colour[c] / alpha)) : 0);
        }
    }
    return out;
}

support::Result<UniqueIcon> icon_from_rgba(const platform::RgbaImage& image) {
    if (auto checked = check_icon_image(image); !checked) return support::fail(checked.error());
    const auto width = static_cast<LONG>(image.width);
    const auto height = static_cast<LONG>(image.height);

    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = width;
    header.bV5Height = -height;  // top-down, as the image's rows are
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;

    void* bits = nullptr;
    UniqueBitmap color(
        ::CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!color || bits == nullptr)
        return support::fail("the icon's bitmap could not be made (" + support::windows_error_text(::GetLastError()) +
                             ")");
    // Icons take straight (not premultiplied) alpha: Windows blends them itself.
    auto* pixels = static_cast<std::uint8_t*>(bits);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* from = &image.rgba[i * 4];
        std::uint8_t* to = &pixels[i * 4];
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = from[3];
    }
    ::GdiFlush();

    // A monochrome bitmap's rows are padded to 16 bits; 1 means transparent.
    const std::size_t stride = ((static_cast<std::size_t>(width) + 15) / 16) * 2;
    std::vector<std::uint8_t> mask_bits(stride * static_cast<std::size_t>(height), 0);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            if (image.rgba[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4 + 3] == 0)
                mask_bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) / 8] |=
                    static_cast<std::uint8_t>(0x80U >> (x % 8));
    UniqueBitmap mask(::CreateBitmap(width, height, 1, 1, mask_bits.data()));
    if (!mask)
        return support::fail("the icon's mask could not be made (" + support::windows_error_text(::GetLastError()) +
                             ")");

    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = static_cast<HBITMAP>(mask.get());
    info.hbmColor = static_cast<HBITMAP>(color.get());
    UniqueIcon icon(::CreateIconIndirect(&info));
    if (!icon)
        return support::fail("the icon could not be made (" + support::windows_error_text(::GetLastError()) + ")");
    return icon;  // the system keeps copies of both bitmaps
}

}  // namespace kestrune::windows
