#include "windows/icon_png.hpp"

#include <shlwapi.h>

#include "windows/handles.hpp"
#include "windows/hresult_text.hpp"
#include "windows/png_image.hpp"

namespace kestrune::windows {

namespace {

support::Status checked(HRESULT result, const char* what) {
    if (SUCCEEDED(result)) return {};
    return support::fail(std::string(what) + " (" + hresult_text(result) + ")");
}

}  // namespace

support::Result<std::string> icon_png(IWICImagingFactory& factory, HICON icon) {
    ComPtr<IWICBitmap> bitmap;
    if (auto s = checked(factory.CreateBitmapFromHICON(icon, bitmap.put()), "the icon cannot be read"); !s)
        return support::fail(s.error());
    UINT width = 0, height = 0;
    if (auto s = checked(bitmap->GetSize(&width, &height), "the icon has no size"); !s) return support::fail(s.error());
    auto stream = ComPtr<IStream>::adopt(::SHCreateMemStream(nullptr, 0));
    if (!stream) return support::fail("no memory for the icon's PNG");
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> properties;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    if (auto s = checked(factory.CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put()), "no PNG encoder"); !s)
        return support::fail(s.error());
    if (auto s = checked(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), "the PNG encoder cannot start");
        !s)
        return support::fail(s.error());
    if (auto s = checked(encoder->CreateNewFrame(frame.put(), properties.put()), "the PNG has no frame"); !s)
        return support::fail(s.error());
    const HRESULT steps[] = {
        frame->Initialize(properties.get()),
        frame->SetSize(width, height),
        frame->SetPixelFormat(&format),
    };
    for (const HRESULT step : steps)
        if (auto s = checked(step, "the PNG's frame cannot be set up"); !s) return support::fail(s.error());
    if (auto s = checked(frame->WriteSource(bitmap.get(), nullptr), "the icon cannot be written"); !s)
        return support::fail(s.error());
    if (auto s = checked(frame->Commit(), "the PNG's frame cannot be finished"); !s) return support::fail(s.error());
    if (auto s = checked(encoder->Commit(), "the PNG cannot be finished"); !s) return support::fail(s.error());

    STATSTG stat{};
    if (auto s = checked(stream->Stat(&stat, STATFLAG_NONAME), "the PNG's size is unknown"); !s)
        return support::fail(s.error());
    std::string bytes(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
    const LARGE_INTEGER start{};
    if (auto s = checked(stream->Seek(start, STREAM_SEEK_SET, nullptr), "the PNG cannot be read back"); !s)
        return support::fail(s.error());
    ULONG read = 0;
    if (auto s =
            checked(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), "the PNG cannot be read back");
        !s)
        return support::fail(s.error());
    bytes.resize(read);
    return bytes;
}

support::Result<std::string> program_icon_png(int size) {
    auto icon = UniqueIcon(static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    if (!icon) return support::fail("the program has no icon");
    auto factory = make_imaging_factory();
    if (!factory) return support::fail(factory.error());
    return icon_png(*factory->get(), icon.get());
}

}  // namespace kestrune::windows
