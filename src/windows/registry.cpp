#include "windows/registry.hpp"

#include "support/utf16_windows.hpp"

namespace kestrune::windows::registry {

namespace {

std::string key_error(const char* what, const std::wstring& path, LSTATUS status) {
    return std::string(what) + " " + support::wide_to_utf8(path) + " (" +
           support::windows_error_text(static_cast<unsigned long>(status)) + ")";
}

std::string value_error(const char* what, const wchar_t* name, LSTATUS status) {
    const std::string shown = name == nullptr ? "(default)" : support::wide_to_utf8(name);
    return std::string(what) + " " + shown + " (" + support::windows_error_text(static_cast<unsigned long>(status)) +
           ")";
}

}  // namespace

support::Result<UniqueKey> create_key(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    const LSTATUS status = ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return support::fail(key_error("cannot open the registry key", path, status));
    return UniqueKey(key);
}

support::Result<std::optional<UniqueKey>> open_key(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    const LSTATUS status = ::RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND) return std::optional<UniqueKey>();
    if (status != ERROR_SUCCESS) return support::fail(key_error("cannot read the registry key", path, status));
    return std::optional<UniqueKey>(UniqueKey(key));
}

support::Result<std::optional<std::wstring>> read_string(HKEY key, const wchar_t* name) {
    for (;;) {
        DWORD bytes = 0;
        LSTATUS status = ::RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                                        nullptr, nullptr, &bytes);
        if (status == ERROR_FILE_NOT_FOUND) return std::optional<std::wstring>();
        if (status != ERROR_SUCCESS) return support::fail(value_error("cannot read the registry value", name, status));
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        status = ::RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr,
                                text.data(), &bytes);
        if (status == ERROR_MORE_DATA) continue;  // it grew in between
        if (status == ERROR_FILE_NOT_FOUND) return std::optional<std::wstring>();
        if (status != ERROR_SUCCESS) return support::fail(value_error("cannot read the registry value", name, status));
        text.resize(bytes / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return std::optional<std::wstring>(std::move(text));
    }
}

support::Result<std::optional<std::vector<std::uint8_t>>> read_binary(HKEY key, const wchar_t* name) {
    for (;;) {
        DWORD bytes = 0;
        LSTATUS status = ::RegGetValueW(key, nullptr, name, RRF_RT_REG_BINARY, nullptr, nullptr, &bytes);
        if (status == ERROR_FILE_NOT_FOUND) return std::optional<std::vector<std::uint8_t>>();
        if (status != ERROR_SUCCESS) return support::fail(value_error("cannot read the registry value", name, status));
        std::vector<std::uint8_t> data(bytes);
        status = ::RegGetValueW(key, nullptr, name, RRF_RT_REG_BINARY, nullptr, data.data(), &bytes);
        if (status == ERROR_MORE_DATA) continue;
        if (status == ERROR_FILE_NOT_FOUND) return std::optional<std::vector<std::uint8_t>>();
        if (status != ERROR_SUCCESS) return support::fail(value_error("cannot read the registry value", name, status));
        data.resize(bytes);
        return std::optional<std::vector<std::uint8_t>>(std::move(data));
    }
}

support::Status write_string(HKEY key, const wchar_t* name, const std::wstring& value) {
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const LSTATUS status = ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    if (status != ERROR_SUCCESS) return support::fail(value_error("cannot write the registry value", name, status));
    return {};
}

support::Status write_binary(HKEY key, const wchar_t* name, const std::vector<std::uint8_t>& value) {
    const LSTATUS status = ::RegSetValueExW(key, name, 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
    if (status != ERROR_SUCCESS) return support::fail(value_error("cannot write the registry value", name, status));
    return {};
}

support::Result<std::optional<std::wstring>> read_string_at(HKEY root, const std::wstring& path, const wchar_t* name) {
    auto key = open_key(root, path);
    if (!key) return support::fail(key.error());
    if (!*key) return std::optional<std::wstring>();
    return read_string((*key)->get(), name);
}

}  // namespace kestrune::windows::registry
