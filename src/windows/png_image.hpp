// PNG images decoded by the Windows Imaging Component into the port's RGBA.
#pragma once

#include <windows.h>

#include <wincodec.h>

#include <cstdint>
#include <vector>

#include "platform/geometry.hpp"
#include "support/result.hpp"
#include "windows/handles.hpp"

namespace kestrune::windows {

// The imaging factory; COM must be initialised on the calling thread.
support::Result<ComPtr<IWICImagingFactory>> make_imaging_factory();

// The first frame of a PNG as straight 8-bit RGBA, rows top to bottom.
// Anything that is not a PNG, or is larger than 4096 pixels on a side, fails.
support::Result<platform::RgbaImage> decode_png_image(IWICImagingFactory& factory,
                                                      const std::vector<std::uint8_t>& png);

}  // namespace kestrune::windows
