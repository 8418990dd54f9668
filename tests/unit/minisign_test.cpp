// Signatures made by the real minisign tool, checked by our reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "expected_text.hpp"
#include "fake/test_app.hpp"
#include "support/minisign.hpp"

namespace {

using namespace kestrune::support;
using kestrune::fake::read_file;
using kestrune::fake::TempDir;
using kestrune::fake::write_file;

// The keys, package and signatures the build made with minisign
// (tests/fixtures/make_minisign_fixtures.sh), copied into a fresh folder.
class Minisign : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(KESTRUNE_MINISIGN_FIXTURES)
        const std::filesystem::path fixtures = KESTRUNE_MINISIGN_FIXTURES;
        ASSERT_TRUE(std::filesystem::exists(fixtures / "package.tar.gz")) << fixtures;
        for (const auto& entry : std::filesystem::directory_iterator(fixtures))
            std::filesystem::copy_file(entry.path(), dir() / entry.path().filename());
#else
        GTEST_SKIP() << "minisign was not installed when the tests were built (make setup installs it)";
#endif
    }
    std::filesystem::path dir() const { return temp.path(); }
    // The package's signature by key; legacy is the plain (not pre-hashed) kind.
    std::string sign(const std::string& key, bool legacy) {
        const auto file = dir() / (key + (legacy ? ".legacy" : ".prehashed") + ".minisig");
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
        return read_file(file);
    }
    MinisignPublicKey key(const std::string& name) {
        const auto parsed = parse_minisign_public_key(read_file(dir() / (name + ".pub")));
        EXPECT_TRUE(parsed.has_value()) << kestrune::test::error_text(parsed);
        return parsed.value_or(MinisignPublicKey{});
    }
    kestrune::support::Status verify(const MinisignPublicKey& k, const std::string& signature_text) {
        const auto signature = parse_minisign_signature(signature_text);
        if (!signature) return std::unexpected(signature.error());
        const auto whole = verify_minisign_file(k, *signature, dir() / "package.tar.gz");
        const auto content = read_file(dir() / "package.tar.gz");
        const auto in_memory = verify_minisign(
            k, *signature, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
        EXPECT_EQ(whole.has_value(), in_memory.has_value());
        return whole;
    }
    TempDir temp;
};

TEST_F(Minisign, BothAlgorithmsVerify) {
    for (const bool legacy : {false, true}) {
        const auto text = sign("key", legacy);
        const auto parsed = parse_minisign_signature(text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->prehashed, !legacy);
        EXPECT_EQ(parsed->trusted_comment, "release 2.0.0");
        EXPECT_TRUE(verify(key("key"), text).has_value()) << (legacy ? "legacy" : "pre-hashed");
    }
}

TEST_F(Minisign, KeyIdAsMinisignPrintsIt) {
    // minisign prints the id without leading zeros in the key file's comment.
    const auto pub = read_file(dir() / "key.pub");
    const auto at = pub.find("public key ");
    ASSERT_NE(at, std::string::npos) << pub;
    std::string printed = pub.substr(at + 11, pub.find('\n') - at - 11);
    printed.insert(0, 16 - std::min<std::size_t>(printed.size(), 16), '0');
    EXPECT_EQ(key_id_text(key("key").key_id), printed);
}

TEST_F(Minisign, WrongKeyIsRefusedByItsId) {
    const auto text = sign("other", false);
    const auto checked = verify(key("key"), text);
    ASSERT_FALSE(checked.has_value());
    EXPECT_TRUE(checked.error().starts_with("the signature was made with another key")) << checked.error();
}

TEST_F(Minisign, SameIdButOtherKeyIsRefused) {
    auto forged = key("other");
    forged.key_id = key("key").key_id;
    const auto checked = verify(forged, sign("key", false));
    EXPECT_FALSE(checked.has_value());
}

TEST_F(Minisign, TamperedPackageIsRefused) {
    for (const bool legacy : {false, true}) {
        const auto text = sign("key", legacy);
        auto content = read_file(dir() / "package.tar.gz");
        content[1000] ^= 1;
        write_file(dir() / "package.tar.gz", content);
        const auto checked = verify(key("key"), text);
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error(), "the signature does not match the package");
        content[1000] ^= 1;
        write_file(dir() / "package.tar.gz", content);
    }
}

TEST_F(Minisign, TamperedTrustedCommentIsRefused) {
    auto text = sign("key", false);
    text.replace(text.find("release 2.0.0"), 13, "release 9.9.9");
    const auto checked = verify(key("key"), text);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), "the signature's trusted comment does not verify");
}

TEST_F(Minisign, MalformedTexts) {
    const auto good = sign("key", false);
    const std::string cases[] = {
        "",
        "untrusted comment: x\n",
        good.substr(0, good.find("trusted comment:", 20)),
        "untrusted comment: x\nnot base64!\ntrusted comment: y\nAAAA\n",
        "untrusted comment: x\nRWQ=\ntrusted comment: y\nAAAA\n",
        good + "extra line\n",
    };
    for (const auto& text : cases) EXPECT_FALSE(parse_minisign_signature(text).has_value()) << text;
    EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\nAAAA\n").has_value());
    EXPECT_FALSE(parse_minisign_public_key("").has_value());
    // The key line alone is accepted, and CRLF line ends.
    const auto pub = read_file(dir() / "key.pub");
    const auto line = pub.substr(pub.find('\n') + 1);
    EXPECT_TRUE(parse_minisign_public_key(line).has_value());
    std::string crlf = good;
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
    EXPECT_TRUE(verify(key("key"), crlf).has_value());
}

TEST(Base64, DecodesStandardAndRefusesOthers) {
    EXPECT_EQ(decode_base64("aGVsbG8=").value_or("?"), "hello");
    EXPECT_FALSE(decode_base64("aGVsbG8").has_value());
    EXPECT_FALSE(decode_base64("aGV sbG8=").has_value());
    EXPECT_FALSE(decode_base64("aGVsbG8=!").has_value());
}

}  // namespace
