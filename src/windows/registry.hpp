// The user's registry, read and written through owned keys. Paths are
// relative to a root key (HKEY_CURRENT_USER for the program; a scratch key in
// the tests), value names as given; nullptr names the key's default value.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/result.hpp"
#include "windows/handles.hpp"

namespace kestrune::windows::registry {

// Opens `path` under `root` for writing, creating it and its parents when missing.
support::Result<UniqueKey> create_key(HKEY root, const std::wstring& path);

// Opens `path` under `root` for reading; none when it does not exist.
support::Result<std::optional<UniqueKey>> open_key(HKEY root, const std::wstring& path);

// A string value (REG_SZ or REG_EXPAND_SZ, unexpanded); none when absent.
support::Result<std::optional<std::wstring>> read_string(HKEY key, const wchar_t* name);

// A binary value; none when absent.
support::Result<std::optional<std::vector<std::uint8_t>>> read_binary(HKEY key, const wchar_t* name);

support::Status write_string(HKEY key, const wchar_t* name, const std::wstring& value);
support::Status write_binary(HKEY key, const wchar_t* name, const std::vector<std::uint8_t>& value);

// The string value `name` of `path` under `root`; none when the key or the value is absent.
support::Result<std::optional<std::wstring>> read_string_at(HKEY root, const std::wstring& path, const wchar_t* name);

}  // namespace kestrune::windows::registry
