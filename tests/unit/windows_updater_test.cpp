// The Windows updater's own parts: how a copy knows it was installed by its
// setup program, the feed's keys for this build, the setup program's command
// line, its fresh folder, and that nothing starts before the whole file
// verified.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "expected_text.hpp"
#include "fake/test_app.hpp"
#include "support/minisign.hpp"
#include "update/release_feed.hpp"
#include "windows/install_kind.hpp"
#include "windows/setup_launch.hpp"
#include "windows/update_folder.hpp"
#include "windows/windows_updater.hpp"

namespace kestrune::windows {
namespace {

namespace fs = std::filesystem;
using fake::read_file;
using fake::TempDir;
using fake::write_file;
using test::error_text;

TEST(WindowsInstallKind, TheFileBesideTheProgramSaysWhetherThisCopyCanUpdateItself) {
    struct Case {
        std::optional<std::string> content;  // nothing: no file
        std::optional<std::string> kind;
        std::string failure;  // part of the reason; empty: updatable
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "development build run from its build folder"},
        {"nsis", "nsis", ""},
        {"nsis\r\n", "nsis", ""},
        {"  nsis \r\nmore\r\n", "nsis", ""},
        {"", std::nullopt, "development build"},
        {"\r\n", std::nullopt, "development build"},
        {"msi\r\n", "msi", "its install kind \"msi\" is not one this version can update"},
        {"NSIS", "NSIS", "its install kind \"NSIS\""},
        {std::string(33, 'n'), std::nullopt, "development build"},
    };
    for (const auto& c : cases) {
        TempDir folder;
        if (c.content) write_file(folder.path() / "install-kind", *c.content);
        const auto kind = read_install_kind(folder.path());
        EXPECT_EQ(kind, c.kind) << c.content.value_or("(no file)");
        const auto updatable = check_updatable_kind(kind);
        if (c.failure.empty())
            EXPECT_TRUE(updatable.has_value()) << error_text(updatable);
        else
            EXPECT_NE(error_text(updatable).find(c.failure), std::string::npos)
                << c.content.value_or("(no file)") << ": " << error_text(updatable);
    }
}

TEST(WindowsFeedTarget, WindowsX8664ThenTheKindInTheKeysAndTheEndpoint) {
    const auto target = windows_feed_target(std::string("nsis"), "0.4.32");
    EXPECT_EQ(update::platform_keys(target), (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
    EXPECT_EQ(update::expand_endpoint("https://r.test/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}", target),
              "https://r.test/windows/x86_64/nsis/0.4.32");
    EXPECT_EQ(update::expand_endpoint("https://r.test/%7B%7Btarget%7D%7D/latest.json", target),
              "https://r.test/windows/latest.json");

    const auto unknown = windows_feed_target(std::nullopt, "0.4.32");
    EXPECT_EQ(update::platform_keys(unknown), std::vector<std::string>{"windows-x86_64"});
    EXPECT_EQ(update::expand_endpoint("https://r.test/{{target}}-{{bundle_type}}", unknown),
              "https://r.test/windows-unknown");

    // A feed that names only windows-x86_64 serves this copy.
    const auto answer = update::interpret_feed_answer(
        200,
        R"({"version":"0.5.0","platforms":{"linux-x86_64":{"url":"https://r.test/l","signature":"l"},)"
        R"("windows-x86_64":{"url":"https://r.test/w.exe","signature":"w"}}})",
        target);
    ASSERT_TRUE(answer.has_value()) << error_text(answer);
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->package_url, "https://r.test/w.exe");
    EXPECT_EQ((*answer)->version, "0.5.0");
    EXPECT_EQ((*answer)->current_version, "0.4.32");
}

TEST(WindowsSetupLaunch, ThePathIsQuotedAndThePassiveUpdateSwitchesFollow) {
    const fs::path setup = LR"(C:\Users\Ana María\AppData\Local\Temp\kestrune-update-00ff\Kestrune-setup.exe)";
    EXPECT_EQ(setup_command_line(setup),
              LR"("C:\Users\Ana María\AppData\Local\Temp\kestrune-update-00ff\Kestrune-setup.exe" /PASSIVE /RELAUNCH)");
}

TEST(WindowsSetupLaunch, ASetupProgramThatCannotStartIsAFailureWithTheSystemsReason) {
    TempDir folder;
    const auto started = start_setup(folder.path() / "Kestrune-setup.exe");
    EXPECT_NE(error_text(started).find("the setup program did not start ("), std::string::npos) << error_text(started);
}

TEST(WindowsUpdateFolder, EachDownloadGetsAFreshFolderOfItsOwn) {
    TempDir root;
    const auto first = make_update_folder(root.path());
    const auto second = make_update_folder(root.path());
    ASSERT_TRUE(first.has_value()) << error_text(first);
    ASSERT_TRUE(second.has_value()) << error_text(second);
    EXPECT_NE(*first, *second);
    for (const auto& folder : {*first, *second}) {
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(fs::is_empty(folder));
        EXPECT_EQ(folder.parent_path(), root.path());
        EXPECT_TRUE(folder.filename().string().starts_with("kestrune-update-")) << folder;
        EXPECT_EQ(folder.filename().string().size(), std::string("kestrune-update-").size() + 16);
    }
    EXPECT_FALSE(make_update_folder(root.path() / "missing").has_value());

    // What updates left goes; anything else stays.
    write_file(*first / "Kestrune-setup.exe", "MZ");
    fs::create_directory(root.path() / "kestrune-notes");
    write_file(root.path() / "kestrune-update-file", "not a folder");
    remove_update_folders(root.path());
    EXPECT_FALSE(fs::exists(*first));
    EXPECT_FALSE(fs::exists(*second));
    EXPECT_TRUE(fs::is_directory(root.path() / "kestrune-notes"));
    EXPECT_TRUE(fs::is_regular_file(root.path() / "kestrune-update-file"));

    const auto temp = user_temp_folder();
    ASSERT_TRUE(temp.has_value()) << error_text(temp);
    EXPECT_TRUE(fs::is_directory(*temp)) << *temp;
}

TEST(WindowsObtainUpdater, ACopyWithoutItsInstallKindOrWithABadEndpointCannotUpdate) {
    TempDir folder;
    WindowsUpdaterSettings settings;
    settings.endpoint = "https://localhost:1/{{target}}/latest.json";
    settings.pubkey_base64 = app::build_config().updater_pubkey;
    settings.executable = folder.path() / "kestrune.exe";
    settings.temp_root = folder.path();

    const auto development = obtain_windows_updater(settings, "0.4.32");
    EXPECT_NE(error_text(development).find("no \"install-kind\" file beside the program"), std::string::npos)
        << error_text(development);

    write_file(folder.path() / "install-kind", "nsis\r\n");
    EXPECT_TRUE(obtain_windows_updater(settings, "0.4.32").has_value())
        << error_text(obtain_windows_updater(settings, "0.4.32"));

    auto plain = settings;
    plain.endpoint = "http://localhost:1/{{target}}/latest.json";
    EXPECT_EQ(error_text(obtain_windows_updater(plain, "0.4.32")), update::endpoint_not_secure);
    auto no_key = settings;
    no_key.pubkey_base64 = "not base64!";
    EXPECT_EQ(error_text(obtain_windows_updater(no_key, "0.4.32")), "the configured update key is not valid base64");
}

// The package and signatures the build made with minisign.
class WindowsVerifyThenStart : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(KESTRUNE_MINISIGN_FIXTURES)
        const fs::path fixtures = KESTRUNE_MINISIGN_FIXTURES;
        ASSERT_TRUE(fs::exists(fixtures / "package.tar.gz")) << fixtures;
        for (const auto& entry : fs::directory_iterator(fixtures))
            fs::copy_file(entry.path(), temp.path() / entry.path().filename());
#else
        GTEST_SKIP() << "minisign was not installed when the tests were built (make setup installs it)";
#endif
    }
    support::MinisignPublicKey key(const std::string& name) {
        const auto parsed = support::parse_minisign_public_key(read_file(temp.path() / (name + ".pub")));
        EXPECT_TRUE(parsed.has_value()) << error_text(parsed);
        return parsed.value_or(support::MinisignPublicKey{});
    }
    support::MinisignSignature signature() {
        const auto parsed = support::parse_minisign_signature(read_file(temp.path() / "key.prehashed.minisig"));
        EXPECT_TRUE(parsed.has_value()) << error_text(parsed);
        return parsed.value_or(support::MinisignSignature{});
    }
    // Runs verify_then_start on the package; the paths it started.
    std::vector<fs::path> started(const support::MinisignPublicKey& k, support::Status& result) {
        std::vector<fs::path> paths;
        result = verify_then_start(k, signature(), temp.path() / "package.tar.gz",
                                   [&paths](const fs::path& setup) -> support::Status {
                                       paths.push_back(setup);
                                       return {};
                                   });
        return paths;
    }
    TempDir temp;
};

TEST_F(WindowsVerifyThenStart, OnlyAFileThatVerifiesWholeIsStarted) {
    support::Status result;
    EXPECT_EQ(started(key("key"), result), std::vector<fs::path>{temp.path() / "package.tar.gz"});
    EXPECT_TRUE(result.has_value()) << error_text(result);

    // Signed by another key.
    EXPECT_TRUE(started(key("other"), result).empty());
    EXPECT_FALSE(result.has_value());

    // One byte changed in the middle.
    auto content = read_file(temp.path() / "package.tar.gz");
    content[content.size() / 2] ^= 0x01;
    write_file(temp.path() / "package.tar.gz", content);
    EXPECT_TRUE(started(key("key"), result).empty());
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(error_text(result).empty());
}

}  // namespace
}  // namespace kestrune::windows
