#include <gtest/gtest.h>

#include "app/config.hpp"
#include "app/config_values.hpp"
#include "app/permissions.hpp"
#include "assembly/browser_args.hpp"
#include "support/libc.hpp"
#include "support/minisign.hpp"

namespace kestrune {
namespace {

TEST(Config, WindowsOfTheConfiguration) {
    const auto config = app::build_config();
    EXPECT_EQ(config.version, "0.4.32");
    EXPECT_EQ(config.identifier, "app.kestrune.desktop");
    ASSERT_EQ(config.shell.windows.size(), 2u);
    const auto& main = config.shell.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "http://localhost:3000/index.html");
    EXPECT_EQ(main.title, "Kestrune — Time Tracking & Invoicing");
    EXPECT_EQ(std::tie(main.width, main.height, main.min_width, main.min_height),
              std::make_tuple(1280.0, 800.0, 900.0, 720.0));
    EXPECT_TRUE(main.visible);
    const auto& popover = config.shell.windows[1];
    EXPECT_EQ(popover.label, "popover");
    EXPECT_EQ(popover.url, "http://localhost:3000/popover");
    EXPECT_EQ(popover.title, "Kestrune Timer");
    EXPECT_EQ(std::tie(popover.width, popover.height, popover.min_width, popover.min_height),
              std::make_tuple(440.0, 840.0, 380.0, 720.0));
    EXPECT_FALSE(popover.visible);
    EXPECT_FALSE(popover.focus);
    for (const auto& w : config.shell.windows) {
        EXPECT_TRUE(w.dark_theme);
        EXPECT_FALSE(w.private_browsing);
        EXPECT_FALSE(w.zoom_hotkeys);
    }
    EXPECT_EQ(config.deep_link_scheme, "kestrune");
    EXPECT_EQ(config.updater_endpoint,
              std::string("https://") + app::build_values::release_host + "/{{target}}/latest.json");
    // The update key is a minisign public key file, base64-encoded.
    const auto key_file = support::decode_base64(config.updater_pubkey);
    ASSERT_TRUE(key_file.has_value());
    EXPECT_TRUE(support::parse_minisign_public_key(*key_file).has_value());
    EXPECT_EQ(config.updater_ca_file, app::build_values::updater_ca_file);
}

struct ArgsCase {
    std::optional<std::string> before;
    std::string after;
    friend void PrintTo(const ArgsCase& c, std::ostream* os) { *os << (c.before ? *c.before : "(unset)"); }
};

class BrowserArgs : public testing::TestWithParam<ArgsCase> {};

TEST_P(BrowserArgs, GainsDisableGpuOnce) {
    EXPECT_EQ(app::browser_arguments_with_disable_gpu(GetParam().before), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Table, BrowserArgs,
                         testing::Values(ArgsCase{std::nullopt, "--disable-gpu"}, ArgsCase{"", "--disable-gpu"},
                                         ArgsCase{"--foo", "--foo --disable-gpu"},
                                         ArgsCase{"--a --disable-gpu --b", "--a --disable-gpu --b"},
                                         ArgsCase{"--DISABLE-GPU", "--DISABLE-GPU --disable-gpu"},
                                         ArgsCase{"--disable-gpu-compositing", "--disable-gpu-compositing"}));

TEST(BrowserArgs, AppliesToTheEnvironment) {
    ASSERT_TRUE(support::set_environment(app::browser_arguments_variable, "--x"));
    ASSERT_TRUE(app::apply_browser_arguments());
    EXPECT_STREQ(std::getenv(app::browser_arguments_variable), "--x --disable-gpu");
    ASSERT_TRUE(support::set_environment(app::browser_arguments_variable, "\xff"));  // not text
    ASSERT_TRUE(app::apply_browser_arguments());
    EXPECT_STREQ(std::getenv(app::browser_arguments_variable), "--disable-gpu");
    support::unset_environment(app::browser_arguments_variable);
}

TEST(Permissions, ThirtyFourOperations) {
    const auto config = app::build_config();
    EXPECT_EQ(config.permissions.operations.size(), 34u);
    EXPECT_EQ(config.permissions.url_patterns,
              (std::vector<std::string>{"https://app.kestrune.com/*", "https://api.kestrune.com/*"}));
}

struct PermissionCase {
    const char* label;
    const char* url;
    const char* operation;
    bool allowed;
    friend void PrintTo(const PermissionCase& c, std::ostream* os) {
        *os << c.label << " " << c.url << " " << c.operation;
    }
};

class Permission : public testing::TestWithParam<PermissionCase> {};

TEST_P(Permission, Table) {
    const auto config = app::build_config();
    const auto& c = GetParam();
    EXPECT_EQ(app::page_operation_allowed(config.permissions, c.label, c.url, c.operation), c.allowed)
        << c.label << " " << c.url << " " << c.operation;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Permission,
    testing::Values(PermissionCase{"main", "https://app.kestrune.com/dashboard", "window.innerSize", true},
                    PermissionCase{"popover", "https://app.kestrune.com/popover", "system.open", true},
                    PermissionCase{"main", "https://api.kestrune.com/x", "window.toggleMaximize", true},
                    PermissionCase{"main", "https://app.kestrune.com/", "webview.print", true},
                    PermissionCase{"main", "https://app.kestrune.com/", "window.setSize", false},
                    PermissionCase{"main", "https://app.kestrune.com/", "window.close", false},
                    PermissionCase{"main", "https://app.kestrune.com/", "window.setPosition", false},
                    PermissionCase{"other", "https://app.kestrune.com/", "window.innerSize", false},
                    PermissionCase{"main", "http://app.kestrune.com/", "window.innerSize", false},
                    PermissionCase{"main", "http://localhost:3000/", "window.innerSize", false},
                    PermissionCase{"main", "https://localhost/", "window.innerSize", false},
                    PermissionCase{"main", "https://evil.app.kestrune.com/", "window.innerSize", false},
                    PermissionCase{"main", "https://app.kestrune.com.evil.com/", "window.innerSize", false},
                    PermissionCase{"main", "https://app.kestrune.com@evil.com/", "window.innerSize", false},
                    PermissionCase{"main", "https://evil.com\\@app.kestrune.com/", "window.innerSize", false},
                    PermissionCase{"main", "https://app.kestrune.com:8443/", "window.innerSize", false},
                    PermissionCase{"main", "not a url", "window.innerSize", false},
                    PermissionCase{"main", "", "window.innerSize", false},
                    // Matched as a browser writes the URL.
                    PermissionCase{"main", "https://app.kestrune.com", "window.innerSize", true},
                    PermissionCase{"main", "HTTPS://APP.Kestrune.COM:443/x", "window.innerSize", true},
                    PermissionCase{"main", "https://user@app.kestrune.com/", "window.innerSize", true},
                    PermissionCase{"main", "https://app.kestrune.com/list?filter[from]=2026-01-01&q=50%", "system.open",
                                   true},
                    PermissionCase{"main", "https://app.kestrune.com/a|b^c{d}`e#x[1]", "window.innerSize", true}));

TEST(Glob, StarMatchesAnyRun) {
    EXPECT_TRUE(app::glob_match("a*", "a"));
    EXPECT_TRUE(app::glob_match("a*c*e", "abcde"));
    EXPECT_FALSE(app::glob_match("a*c", "abcd"));
    EXPECT_TRUE(app::glob_match("*", ""));
}

}  // namespace
}  // namespace kestrune
