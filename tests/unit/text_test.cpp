/*
 * Checks the text and URL helpers through direct calls on literal input, with no fixture or shared
 * state. It covers writing arguments as a quoted list, validating and cutting UTF-8, and splitting
 * URLs and form data. Malformed input is part of each group.
 */
#include <gtest/gtest.h>

#include "support/text.hpp"
#include "support/url.hpp"

namespace kestrune {
namespace {

TEST(ListNotation, QuotesAndEscapesEachArgument) {
    EXPECT_EQ(support::list_notation({}), "[]");
    EXPECT_EQ(support::list_notation({"/usr/bin/kestrune", "--autostart"}), R"(["/usr/bin/kestrune", "--autostart"])");
    // The explicit length 5 keeps the NUL and the "x" after it; built from the literal alone, the
    // string would end at "nul".
    EXPECT_EQ(
        support::list_notation({"say \"hi\"", "C:\\dir", "tab\there", "line\nbreak", std::string("nul\0x", 5), "\x1b"}),
        R"(["say \"hi\"", "C:\\dir", "tab\there", "line\nbreak", "nul\0x", "\u{1b}"])");
}

TEST(ListNotation, EscapesC1ControlsAndKeepsOtherText) {
    struct Case {
        std::string in;
        std::string out;
    };
    // C1 controls are U+0080 to U+009F, in UTF-8 c2 80 to c2 9f. Some literals are split because a
    // hex escape takes in all hex digits that follow: "\x9b31m" would be read as one oversized
    // escape.
    const Case cases[] = {
        {"\xc2\x80", R"(\u{80})"},  // first C1 control
        {"next\xc2\x85"
         "line",
         R"(next\u{85}line)"},  // NEL
        {"\xc2\x9b"
         "31m",
         R"(\u{9b}31m)"},                                                  // CSI, as a terminal would read it
        {"\xc2\x9f", R"(\u{9f})"},                                         // last C1 control
        {"\xc2\xa0\xc3\xa9\xe2\x80\x94", "\xc2\xa0\xc3\xa9\xe2\x80\x94"},  // just past C1, and other text: unchanged
        {"\x7f", R"(\u{7f})"},
        {"\x85", "\x85"},  // a lone malformed byte is not a code point
    };
    for (const auto& c : cases) EXPECT_EQ(support::escape_for_list(c.in), c.out) << c.out;
}

TEST(Utf8, ValidityAndCodePoints) {
    EXPECT_TRUE(support::is_valid_utf8("plain ünïcode —"));
    EXPECT_FALSE(support::is_valid_utf8("\xff"));
    EXPECT_FALSE(support::is_valid_utf8("\xc3"));          // truncated
    EXPECT_FALSE(support::is_valid_utf8("\xed\xa0\x80"));  // surrogate
    EXPECT_FALSE(support::is_valid_utf8("\xc0\xaf"));      // overlong
    // The limit counts code points, not bytes: these four take 1 + 2 + 3 + 4 = 10 bytes.
    EXPECT_EQ(support::first_code_points("aé€😀b", 4), "aé€😀");
}

TEST(Url, HostProcessingAndFormPairs) {
    const auto url = support::parse_url("HTTP://LocalHost:3000/a/b?x=1#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "http");
    EXPECT_EQ(url->host, "localhost");
    EXPECT_EQ(url->path, "/a/b");
    EXPECT_EQ(url->query, "x=1");
    EXPECT_EQ(url->fragment, "frag");
    EXPECT_FALSE(support::parse_url("not a url"));
    // This URL does parse, otherwise the arrow would have nothing to point to; it is the host that
    // is absent.
    EXPECT_FALSE(support::parse_url("about:blank")->host);
    // Both "%20" and "+" become spaces, a repeated key keeps its own pair, and a broken escape
    // stays as written.
    const auto pairs = support::form_pairs("code=a%20b+c&empty=&code=second&bad=%zz");
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"code", "a b c"}));
    EXPECT_EQ(pairs[1].second, "");
    EXPECT_EQ(pairs[3].second, "%zz");
}

}  // namespace
}  // namespace kestrune
