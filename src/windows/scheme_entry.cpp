#include "windows/scheme_entry.hpp"

#include "windows/registry.hpp"

namespace kestrune::windows {

namespace {

constexpr const wchar_t* url_protocol_value = L"URL Protocol";

// Whether the handler under `base` is already exactly `values`; a value that cannot be read counts as different.
bool handler_current(HKEY root, const std::wstring& base, const SchemeValues& values) {
    const auto same = [&](const std::wstring& path, const wchar_t* name, const std::wstring& want) {
        const auto value = registry::read_string_at(root, path, name);
        return value && *value && **value == want;
    };
    return same(base, nullptr, values.description) && same(base, url_protocol_value, L"") &&
           same(base + L"\\DefaultIcon", nullptr, values.icon) &&
           same(base + L"\\shell\\open\\command", nullptr, values.open_command);
}

support::Status write_default(HKEY root, const std::wstring& path, const std::wstring& value) {
    auto key = registry::create_key(root, path);
    if (!key) return support::fail(key.error());
    return registry::write_string(key->get(), nullptr, value);
}

}  // namespace

support::Result<bool> register_scheme(HKEY root, const std::wstring& scheme, const SchemeValues& values) {
    const std::wstring base = std::wstring(classes_key_path) + L"\\" + scheme;
    if (handler_current(root, base, values)) return false;

    auto key = registry::create_key(root, base);
    if (!key) return support::fail(key.error());
    if (auto done = registry::write_string(key->get(), nullptr, values.description); !done)
        return support::fail(done.error());
    if (auto done = registry::write_string(key->get(), url_protocol_value, L""); !done)
        return support::fail(done.error());
    if (auto done = write_default(root, base + L"\\DefaultIcon", values.icon); !done)
        return support::fail(done.error());
    // The command last: a handler that opens links is a whole one.
    if (auto done = write_default(root, base + L"\\shell\\open\\command", values.open_command); !done)
        return support::fail(done.error());
    return true;
}

}  // namespace kestrune::windows
