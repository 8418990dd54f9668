// The program's entries in the user's registry: the exact forms of the
// launch-at-login command, its start-up approval and the scheme handler, and
// how they are written (once, again when they start another program, never
// over a user's "disabled"). The writes go to a scratch key of the test's
// own under HKEY_CURRENT_USER, removed afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "windows/launch_entry.hpp"
#include "windows/registry.hpp"
#include "windows/registry_values.hpp"
#include "windows/scheme_entry.hpp"

namespace kestrune::windows {
namespace {

// What CommandLineToArgvW reads back from a command line (the way the C runtime splits it).
std::vector<std::wstring> split_command_line(const std::wstring& line) {
    int count = 0;
    LPWSTR* args = ::CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> out;
    for (int i = 0; i < count; ++i) out.emplace_back(args[i]);
    ::LocalFree(args);
    return out;
}

TEST(WindowsRegistryValues, ArgumentsReadBackAsTheyWereGiven) {
    struct Case {
        std::wstring argument;
        std::wstring written;
    };
    const std::vector<Case> cases = {
        {L"--autostart", L"--autostart"},
        {L"", L"\"\""},
        {L"two words", L"\"two words\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"C:\\dir with space\\", L"\"C:\\dir with space\\\\\""},
        {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
        {L"no\\quote\\needed", L"no\\quote\\needed"},
        {L"tab\there", L"\"tab\there\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(command_line_argument(c.argument), c.written);
        const auto back = split_command_line(L"program.exe " + command_line_argument(c.argument));
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[1], c.argument);
    }
}

TEST(WindowsRegistryValues, LaunchCommandAndSchemeValuesHaveTheirExactForms) {
    const std::filesystem::path program = L"C:\\Program Files\\Kestrune\\kestrune.exe";
    EXPECT_EQ(launch_command(program, {L"--autostart"}), L"\"C:\\Program Files\\Kestrune\\kestrune.exe\" --autostart");
    EXPECT_EQ(launch_command(program, {}), L"\"C:\\Program Files\\Kestrune\\kestrune.exe\"");
    const auto back = split_command_line(launch_command(program, {L"--autostart"}));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], program.wstring());
    EXPECT_EQ(back[1], L"--autostart");

    EXPECT_EQ(launch_value_name(L"Kestrune"), L"Kestrune");
    EXPECT_EQ(launch_value_name(L""), L"Kestrune");

    const SchemeValues values = scheme_values(program, L"Kestrune");
    EXPECT_EQ(values.description, L"URL:Kestrune");
    EXPECT_EQ(values.icon, L"\"C:\\Program Files\\Kestrune\\kestrune.exe\",0");
    EXPECT_EQ(values.open_command, L"\"C:\\Program Files\\Kestrune\\kestrune.exe\" \"%1\"");
}

TEST(WindowsRegistryValues, ApprovalEntriesReadAsTheStartupSettingsWriteThem) {
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        std::optional<Bytes> value;
        Approval approval;
    };
    const std::vector<Case> cases = {
        {std::nullopt, Approval::Absent},
        {Bytes{}, Approval::Absent},
        {Bytes{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Approval::Enabled},
        {Bytes{0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Approval::Enabled},
        {Bytes{0x03, 0, 0, 0, 0x10, 0x3c, 0x5e, 0x8a, 0x21, 0x7b, 0xd9, 0x01}, Approval::Disabled},
        {Bytes{0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Approval::Disabled},
    };
    for (const auto& c : cases) EXPECT_EQ(approval_of(c.value), c.approval);
    EXPECT_EQ(approval_enabled_value(), (Bytes{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// A key of the test's own, standing for HKEY_CURRENT_USER.
class ScratchRoot : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = L"Software\\KestruneTests\\registry-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::GetTickCount64());
        auto key = registry::create_key(HKEY_CURRENT_USER, path_);
        ASSERT_TRUE(key.has_value()) << key.error();
        HKEY opened = nullptr;
        ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_ALL_ACCESS, &opened), ERROR_SUCCESS);
        root_.reset(opened);
    }
    void TearDown() override {
        root_.reset();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }

    std::optional<std::wstring> string_at(const std::wstring& path, const wchar_t* name) {
        auto value = registry::read_string_at(root_.get(), path, name);
        EXPECT_TRUE(value.has_value());
        return value ? *value : std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> binary_at(const std::wstring& path, const wchar_t* name) {
        auto key = registry::open_key(root_.get(), path);
        if (!key || !*key) return std::nullopt;
        auto value = registry::read_binary((*key)->get(), name);
        return value ? *value : std::nullopt;
    }
    void put_string(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
        auto key = registry::create_key(root_.get(), path);
        ASSERT_TRUE(key.has_value());
        ASSERT_TRUE(registry::write_string(key->get(), name, value).has_value());
    }
    void put_binary(const std::wstring& path, const wchar_t* name, const std::vector<std::uint8_t>& value) {
        auto key = registry::create_key(root_.get(), path);
        ASSERT_TRUE(key.has_value());
        ASSERT_TRUE(registry::write_binary(key->get(), name, value).has_value());
    }

    std::wstring path_;
    UniqueKey root_;
};

using WindowsLaunchEntry = ScratchRoot;

TEST_F(WindowsLaunchEntry, RegistersTheCommandAndAnEnabledApprovalAndReadsThemBack) {
    const std::wstring command = L"\"C:\\Kestrune\\kestrune.exe\" --autostart";
    auto before = launch_entry_enabled(root_.get(), L"Kestrune");
    ASSERT_TRUE(before.has_value()) << before.error();
    EXPECT_FALSE(*before);

    const auto registered = register_launch_entry(root_.get(), L"Kestrune", command);
    ASSERT_TRUE(registered.has_value()) << registered.error();
    EXPECT_EQ(string_at(run_key_path, L"Kestrune"), command);
    EXPECT_EQ(binary_at(approved_key_path, L"Kestrune"), approval_enabled_value());
    EXPECT_EQ(launch_entry_enabled(root_.get(), L"Kestrune"), true);

    // An enabled entry the system wrote its own way stays as it is; a command that starts another program is mended.
    const std::vector<std::uint8_t> system_enabled = {0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put_binary(approved_key_path, L"Kestrune", system_enabled);
    put_string(run_key_path, L"Kestrune", L"\"D:\\old\\kestrune.exe\" --autostart");
    ASSERT_TRUE(register_launch_entry(root_.get(), L"Kestrune", command).has_value());
    EXPECT_EQ(string_at(run_key_path, L"Kestrune"), command);
    EXPECT_EQ(binary_at(approved_key_path, L"Kestrune"), system_enabled);
}

TEST_F(WindowsLaunchEntry, AnEntryTheUserDisabledStaysDisabled) {
    const std::wstring command = L"\"C:\\Kestrune\\kestrune.exe\" --autostart";
    const std::vector<std::uint8_t> disabled = {0x03, 0, 0, 0, 0x10, 0x3c, 0x5e, 0x8a, 0x21, 0x7b, 0xd9, 0x01};
    put_string(run_key_path, L"Kestrune", command);
    put_binary(approved_key_path, L"Kestrune", disabled);
    EXPECT_EQ(launch_entry_enabled(root_.get(), L"Kestrune"), false);

    const auto registered = register_launch_entry(root_.get(), L"Kestrune", command);
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(registered.error(), launch_turned_off_text);
    EXPECT_EQ(binary_at(approved_key_path, L"Kestrune"), disabled);
    EXPECT_EQ(launch_entry_enabled(root_.get(), L"Kestrune"), false);

    // Without the Run value there is nothing to start, whatever the approval says.
    ::RegDeleteKeyValueW(root_.get(), run_key_path, L"Kestrune");
    put_binary(approved_key_path, L"Kestrune", approval_enabled_value());
    EXPECT_EQ(launch_entry_enabled(root_.get(), L"Kestrune"), false);
}

using WindowsSchemeEntry = ScratchRoot;

TEST_F(WindowsSchemeEntry, WritesTheHandlerOnceAndAgainWhenItStartsAnotherProgram) {
    const SchemeValues values = scheme_values(L"C:\\Kestrune\\kestrune.exe", L"Kestrune");
    const std::wstring base = std::wstring(classes_key_path) + L"\\kestrune";

    auto written = register_scheme(root_.get(), L"kestrune", values);
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_TRUE(*written);
    EXPECT_EQ(string_at(base, nullptr), L"URL:Kestrune");
    EXPECT_EQ(string_at(base, L"URL Protocol"), L"");
    EXPECT_EQ(string_at(base + L"\\DefaultIcon", nullptr), L"\"C:\\Kestrune\\kestrune.exe\",0");
    EXPECT_EQ(string_at(base + L"\\shell\\open\\command", nullptr), L"\"C:\\Kestrune\\kestrune.exe\" \"%1\"");

    EXPECT_EQ(register_scheme(root_.get(), L"kestrune", values), false);

    put_string(base + L"\\shell\\open\\command", nullptr, L"\"C:\\Other\\other.exe\" \"%1\"");
    EXPECT_EQ(register_scheme(root_.get(), L"kestrune", values), true);
    EXPECT_EQ(string_at(base + L"\\shell\\open\\command", nullptr), values.open_command);

    ::RegDeleteKeyValueW(root_.get(), base.c_str(), L"URL Protocol");
    EXPECT_EQ(register_scheme(root_.get(), L"kestrune", values), true);
    EXPECT_EQ(string_at(base, L"URL Protocol"), L"");
    EXPECT_EQ(register_scheme(root_.get(), L"kestrune", values), false);
}

}  // namespace
}  // namespace kestrune::windows
