// What the fuzz targets share: a check that stops the run, with a message,
// when a property that must hold for every input does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kestrune::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void property_failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz property failed at %s:%d: %s\n", file, line, what);
    std::abort();
}

}  // namespace kestrune::fuzz

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::kestrune::fuzz::property_failed(#condition, __FILE__, __LINE__))
