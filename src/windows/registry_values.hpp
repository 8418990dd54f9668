// The exact forms of what the program writes into the user's registry: the
// launch-at-login command and its approval, and the scheme handler's values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::windows {

// Where the launch at login lives, under HKEY_CURRENT_USER.
inline constexpr const wchar_t* run_key_path = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* approved_key_path =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// Where a scheme's handler lives, under HKEY_CURRENT_USER: this path, a backslash, the scheme.
inline constexpr const wchar_t* classes_key_path = L"Software\\Classes";

// One argument as the C runtime (and CommandLineToArgvW) reads it back:
// unchanged when it needs no quotes, else quoted with its backslashes doubled
// where they precede a quote.
std::wstring command_line_argument(std::wstring_view argument);

// The quoted program followed by its arguments: "C:\…\kestrune.exe" --autostart.
std::wstring launch_command(const std::filesystem::path& program, const std::vector<std::wstring>& arguments);

// The name of the program's Run value: the product's name ("Kestrune" when it has none).
std::wstring launch_value_name(std::wstring_view product_name);

// What the start-up settings (Task Manager's startup list) say about an entry.
enum class Approval { Absent, Enabled, Disabled };

// Reads an approval entry: absent counts as enabled by the system; a first
// byte with its lowest bit set is disabled (0x03, with when it was disabled),
// otherwise enabled (0x02, 0x06).
Approval approval_of(const std::optional<std::vector<std::uint8_t>>& value);

// The twelve bytes of an enabled entry: 0x02 and eleven zeros.
std::vector<std::uint8_t> approval_enabled_value();

// A scheme handler's values: the key's description, its icon and the open command.
struct SchemeValues {
    std::wstring description;   // "URL:Kestrune"
    std::wstring icon;          // "C:\…\kestrune.exe",0
    std::wstring open_command;  // "C:\…\kestrune.exe" "%1"
    bool operator==(const SchemeValues&) const = default;
};

SchemeValues scheme_values(const std::filesystem::path& program, std::wstring_view product_name);

}  // namespace kestrune::windows
