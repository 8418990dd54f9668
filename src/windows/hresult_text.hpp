// A COM result in words for the log: "the system cannot find the file specified, 0x80070002".
#pragma once

#include <windows.h>

#include <string>

namespace kestrune::windows {

std::string hresult_text(HRESULT result);

}  // namespace kestrune::windows
