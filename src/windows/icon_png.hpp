// Icons as PNG bytes: the program's own icon for the offline page's "/icon.png".
#pragma once

#include <wincodec.h>
#include <windows.h>

#include <string>

#include "support/result.hpp"

namespace kestrune::windows {

// `icon` encoded as a PNG with its alpha channel.
support::Result<std::string> icon_png(IWICImagingFactory& factory, HICON icon);

// The program's icon (its resources' first) at `size` pixels, as a PNG.
support::Result<std::string> program_icon_png(int size);

}  // namespace kestrune::windows
