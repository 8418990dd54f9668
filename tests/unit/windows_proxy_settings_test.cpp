// The user's proxy settings as the program reads them for a request: the
// manual proxies and their bypass list, in the block the system keeps them in
// (Internet Settings\Connections\DefaultConnectionSettings), written into the
// test prefix's registry and put back afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "windows/registry.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {
namespace {

constexpr const wchar_t* connections_path =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr const wchar_t* settings_value = L"DefaultConnectionSettings";
constexpr std::uint32_t direct = 0x1;
constexpr std::uint32_t manual_proxy = 0x2;
constexpr std::uint32_t auto_detect = 0x8;

void put_dword(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_text(std::vector<std::uint8_t>& out, const std::string& text) {
    put_dword(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// The settings block: its version, a change counter, the kind of connection, the proxies, the bypass list and the
// proxy script's address.
std::vector<std::uint8_t> settings_block(std::uint32_t flags, const std::string& proxies, const std::string& bypass) {
    std::vector<std::uint8_t> block;
    put_dword(block, 0x46);
    put_dword(block, 1);
    put_dword(block, flags);
    put_text(block, proxies);
    put_text(block, bypass);
    put_text(block, "");
    block.resize(block.size() + 32, 0);
    return block;
}

class WindowsProxySettings : public ::testing::Test {
protected:
    void SetUp() override {
        auto key = registry::create_key(HKEY_CURRENT_USER, connections_path);
        ASSERT_TRUE(key.has_value()) << key.error();
        key_ = std::move(*key);
        auto saved = registry::read_binary(key_.get(), settings_value);
        ASSERT_TRUE(saved.has_value()) << saved.error();
        saved_ = *saved;
    }
    void TearDown() override {
        if (saved_)
            (void)registry::write_binary(key_.get(), settings_value, *saved_);
        else
            ::RegDeleteValueW(key_.get(), settings_value);
    }
    void use(std::uint32_t flags, const std::string& proxies, const std::string& bypass) {
        ASSERT_TRUE(registry::write_binary(key_.get(), settings_value, settings_block(flags, proxies, bypass)));
    }
    std::string proxy_for(const std::string& url) {
        auto proxy = platform_.proxy_for_url(url);
        EXPECT_TRUE(proxy.has_value()) << url << ": " << (proxy ? "" : proxy.error());
        return proxy ? *proxy : "(failed)";
    }

    UniqueKey key_;
    std::optional<std::vector<std::uint8_t>> saved_;
    WinPlatform platform_{{}};
};

TEST_F(WindowsProxySettings, ManualProxiesServeTheirSchemesAndTheBypassListGoesDirect) {
    use(direct | manual_proxy, "http=h.corp:8080;https=s.corp:8443", "<local>;*.internal.test");
    EXPECT_EQ(proxy_for("https://api.kestrune.app/api/v1/timer"), "http://s.corp:8443");
    EXPECT_EQ(proxy_for("http://api.kestrune.app/"), "http://h.corp:8080");
    EXPECT_EQ(proxy_for("https://wiki/page"), "");
    EXPECT_EQ(proxy_for("https://docs.internal.test/"), "");

    // Detection that finds no proxy script falls back to the manual proxies.
    use(direct | manual_proxy | auto_detect, "proxy.corp:3128", "");
    EXPECT_EQ(proxy_for("https://api.kestrune.app/"), "http://proxy.corp:3128");

    use(direct, "", "");
    EXPECT_EQ(proxy_for("https://api.kestrune.app/"), "");

    // A user who never opened the settings has no block at all: direct.
    ::RegDeleteValueW(key_.get(), settings_value);
    EXPECT_EQ(proxy_for("https://api.kestrune.app/"), "");

    EXPECT_FALSE(platform_.proxy_for_url("not a url").has_value());
}

}  // namespace
}  // namespace kestrune::windows
