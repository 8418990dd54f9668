/*
 * Checks that secret values are masked in panic text and that the log line around it is built
 * correctly. The table feeds redact_panic_message through one parameterised test, where each value
 * becomes a single "…" and the text around it survives. The later tests go through
 * panic_log_message, which masks the message, shortens it and puts the thread and the location in
 * front.
 */
#include <gtest/gtest.h>

#include "app/panic.hpp"
#include "app/redact.hpp"

namespace kestrune {
namespace {

struct RedactCase {
    const char* input;
    const char* expected;
    // GoogleTest finds this friend by argument lookup and uses it to print the parameter, so a
    // failing row shows its input text.
    friend void PrintTo(const RedactCase& c, std::ostream* os) { *os << c.input; }
};

class Redact : public testing::TestWithParam<RedactCase> {};

TEST_P(Redact, MasksValuesAfterKeys) { EXPECT_EQ(app::redact_panic_message(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, Redact,
    testing::Values(RedactCase{"no keys here", "no keys here"},
                    RedactCase{"header Bearer abc.def rest", "header Bearer … rest"},
                    RedactCase{"BEARER xyz", "BEARER …"}, RedactCase{"token,", "token,"},
                    RedactCase{"ends with token", "ends with token"},
                    RedactCase{"kestrune://auth?code=abc123&state=s1", "kestrune://auth?code=…&state=s1"},
                    RedactCase{"token=aaa password: \"bbb\"", "token=… password: \"…\""},
                    RedactCase{"{\"secret\": \"v\", \"x\": 1}", "{\"secret\": \"…\", \"x\": 1}"},
                    RedactCase{"password=p\u00e4ss\u3000after", "password=…\u3000after"},
                    RedactCase{"secret=v\u00a0rest \u0085", "secret=…\u00a0rest \u0085"},
                    // Bytes of no well-formed character are part of the value, even those
                    // that would be white space as code points (0x85, 0xA0).
                    RedactCase{"token=ab\xa0"
                               "cd next",
                               "token=… next"},
                    RedactCase{"token \x85secret\xff,x", "token …,x"}, RedactCase{"code=", "code="},
                    RedactCase{"my Token:'t0k' and code=1", "my Token:'…' and code=…"}));

// "tokens=abc": the key "token" ends before "s", which is not a separator, so
// the value "s=abc" is masked.
TEST(Redact, KeyInsideALongerWordMasksFromTheKeysEnd) { EXPECT_EQ(app::redact_panic_message("tokens=abc"), "token…"); }

// An empty thread name becomes 'unnamed' and an absent message becomes "(no message)", so the line
// keeps its shape.
TEST(PanicMessage, FormatsThreadLocationAndMaskedMessage) {
    EXPECT_EQ(app::panic_log_message("tray-stop", "src/tray/stop.cpp:42", "bad Bearer abc"),
              "PANIC on thread 'tray-stop' at src/tray/stop.cpp:42: bad Bearer …");
    EXPECT_EQ(app::panic_log_message("", "a.cpp:1", std::nullopt),
              "PANIC on thread 'unnamed' at a.cpp:1: (no message)");
}

// The limit applies to the message alone; the prefix comes on top of it.
TEST(PanicMessage, KeepsTheFirst300CodePoints) {
    const std::string long_message(400, 'x');
    const auto text = app::panic_log_message("t", "f:1", long_message);
    EXPECT_EQ(text, "PANIC on thread 't' at f:1: " + std::string(300, 'x'));
    // Code points, not bytes.
    std::string wide;
    for (int i = 0; i < 301; ++i) wide += "é";
    const auto cut = app::panic_log_message("t", "f:1", wide);
    // "é" takes two bytes in UTF-8, so 300 of the 301 characters are 600 bytes. A limit counted in
    // bytes would leave only 300.
    EXPECT_EQ(cut.size(), std::string("PANIC on thread 't' at f:1: ").size() + 600);
}

}  // namespace
}  // namespace kestrune
