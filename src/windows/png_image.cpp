#include "windows/png_image.hpp"

#include <string>

#include "support/utf16_windows.hpp"

namespace kestrune::windows {

namespace {

constexpr UINT max_side = 4096;

std::string hresult_text(const char* what, HRESULT result) {
    return std::string(what) + " (" + support::windows_error_text(static_cast<unsigned long>(result)) + ")";
}

}  // namespace

support::Result<ComPtr<IWICImagingFactory>> make_imaging_factory() {
    ComPtr<IWICImagingFactory> factory;
    const HRESULT made = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()));
    if (FAILED(made)) return support::fail(hresult_text("the imaging component is not available", made));
    return factory;
}

support::Result<platform::RgbaImage> decode_png_image(IWICImagingFactory& factory,
                                                      const std::vector<std::uint8_t>& png) {
    if (png.empty()) return support::fail("the PNG is empty");
    ComPtr<IWICStream> stream;
    if (const HRESULT made = factory.CreateStream(stream.put()); FAILED(made))
        return support::fail(hresult_text("no stream for the PNG", made));
    // The stream reads the caller's bytes in place; it is gone before they are.
    if (const HRESULT made =
            stream->InitializeFromMemory(const_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()));
        FAILED(made))
        return support::fail(hresult_text("no stream for the PNG", made));
    ComPtr<IWICBitmapDecoder> decoder;
    if (const HRESULT made = factory.CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.put()); FAILED(made))
        return support::fail(hresult_text("no PNG decoder", made));
    if (const HRESULT read = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand); FAILED(read))
        return support::fail(hresult_text("not a PNG image", read));
    ComPtr<IWICBitmapFrameDecode> frame;
    if (const HRESULT read = decoder->GetFrame(0, frame.put()); FAILED(read))
        return support::fail(hresult_text("the PNG has no image", read));
    UINT width = 0;
    UINT height = 0;
    if (const HRESULT read = frame->GetSize(&width, &height); FAILED(read))
        return support::fail(hresult_text("the PNG's size cannot be read", read));
    if (width == 0 || height == 0) return support::fail("the PNG is empty");
    if (width > max_side || height > max_side) return support::fail("the PNG is too large");
    ComPtr<IWICBitmapSource> rgba;
    if (const HRESULT converted = ::WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame.get(), rgba.put());
        FAILED(converted))
        return support::fail(hresult_text("the PNG cannot be converted to RGBA", converted));
    platform::RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    if (const HRESULT copied =
            rgba->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.rgba.size()), image.rgba.data());
        FAILED(copied))
        return support::fail(hresult_text("the PNG's pixels cannot be read", copied));
    return image;
}

}  // namespace kestrune::windows
