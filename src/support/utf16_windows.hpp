// UTF-8 <-> UTF-16 at the Windows API boundary (for the *_windows.cpp files).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrune::support {

inline std::wstring utf8_to_wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

inline std::string wide_to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

// As much of `wide` as fits in size - 1 bytes of UTF-8, cut between two
// characters, then a NUL; returns the bytes written before the NUL. It
// allocates nothing, so signal handlers may call it.
inline std::size_t wide_to_utf8_prefix(std::wstring_view wide, char* out, std::size_t size) {
    if (size == 0) return 0;
    std::size_t used = 0;
    for (std::size_t i = 0; i < wide.size();) {
        // One character: a surrogate pair, or one unit (a lone surrogate becomes U+FFFD).
        const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                          wide[i + 1] <= 0xDFFF;
        const int units = pair ? 2 : 1;
        char bytes[4];
        const int length =
            ::WideCharToMultiByte(CP_UTF8, 0, wide.data() + i, units, bytes, sizeof bytes, nullptr, nullptr);
        if (length <= 0 || used + static_cast<std::size_t>(length) > size - 1) break;
        std::memcpy(out + used, bytes, static_cast<std::size_t>(length));
        used += static_cast<std::size_t>(length);
        i += static_cast<std::size_t>(units);
    }
    out[used] = '\0';
    return used;
}

// The system's text for a GetLastError or WSAGetLastError code, in UTF-8.
inline std::string windows_error_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) text.pop_back();
    if (text.empty()) return "error " + std::to_string(code);
    return wide_to_utf8(text);
}

}  // namespace kestrune::support
