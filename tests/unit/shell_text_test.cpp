// The pure texts of the Linux shell: key-grabber accelerators, desktop-entry
// Exec arguments, deep links among arguments and URLs handed to the system.
#include <gtest/gtest.h>

#include "support/accelerator.hpp"
#include "support/desktop_entry.hpp"
#include "support/page_message.hpp"
#include "support/shell_links.hpp"

using kestrune::support::grab_accelerator;

// Modifiers come out in one fixed order, Ctrl, Alt, Shift, Super, whatever order the text has.
// Repeats and aliases merge, as the last row shows: Ctrl and Control give one <Ctrl>, and Meta
// becomes <Super> at the end.
TEST(GrabAccelerator, ConvertsShortcutTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"CommandOrControl+Shift+K", "<Ctrl><Shift>K"},
        {"CTRL+SHIFT+T", "<Ctrl><Shift>T"},
        {"ALT+SUPER+F5", "<Alt><Super>F5"},
        {"CTRL+SPACE", "<Ctrl>space"},
        {" shift + ctrl + t ", "<Ctrl><Shift>T"},
        {"Win+Option+esc", "<Alt><Super>Escape"},
        {"cmd+space", "<Super>space"},
        {"Ctrl+ArrowUp", "<Ctrl>Up"},
        {"ALT+ENTER", "<Alt>Return"},
        {"Alt+Return", "<Alt>Return"},
        {"CTRL+F07", "<Ctrl>F7"},
        {"CTRL+F24", "<Ctrl>F24"},
        {"CTRL+7", "<Ctrl>7"},
        {"CTRL+PAGEUP", "<Ctrl>Page_Up"},
        {"CTRL+PAGEDOWN", "<Ctrl>Page_Down"},
        {"CTRL+BACKSPACE", "<Ctrl>BackSpace"},
        {"CTRL+DELETE", "<Ctrl>Delete"},
        {"CTRL+INSERT", "<Ctrl>Insert"},
        {"CTRL+HOME", "<Ctrl>Home"},
        {"CTRL+END", "<Ctrl>End"},
        {"CTRL+TAB", "<Ctrl>Tab"},
        {"CTRL+DOWN", "<Ctrl>Down"},
        {"Ctrl+Control+Meta+Shift+Alt+Q", "<Ctrl><Alt><Shift><Super>Q"},
    };
    for (const auto& [text, expected] : cases) {
        const auto accelerator = grab_accelerator(text);
        // A fatal check, so that the next line does not read a value that is not there.
        ASSERT_TRUE(accelerator) << text << ": " << accelerator.error();
        EXPECT_EQ(*accelerator, expected) << text;
    }
}

// A shortcut needs at least one modifier and exactly one known key. T and F5 lack the modifier,
// Ctrl+A+B has two keys, and Ctrl++T has an empty part. Function keys run from F1 to F24, so F0
// and F25 fall just outside. PgUp is refused although PAGEUP is accepted.
TEST(GrabAccelerator, RefusesWhatIsNoShortcut) {
    const char* cases[] = {"",        "Ctrl+",    "Ctrl++T", "Ctrl",   "T",         "F5",     "Ctrl+A+B",
                           "Ctrl+F0", "Ctrl+F25", "Ctrl+/",  "Ctrl+é", "Ctrl+PgUp", "Hyper+T"};
    for (const char* text : cases) EXPECT_FALSE(grab_accelerator(text)) << text;
}

TEST(DesktopExecArgument, QuotesOnlyWhereNeeded) {
    using kestrune::support::desktop_exec_argument;
    EXPECT_EQ(desktop_exec_argument("/usr/bin/kestrune"), "/usr/bin/kestrune");
    EXPECT_EQ(desktop_exec_argument("/opt/My Apps/kestrune"), "\"/opt/My Apps/kestrune\"");
    // Inside the quotes, the dollar sign and each backtick get a backslash in front.
    EXPECT_EQ(desktop_exec_argument("/a/$HOME`x`"), "\"/a/\\$HOME\\`x\\`\"");
    EXPECT_EQ(desktop_exec_argument("/a\\b\"c"), "\"/a\\\\b\\\"c\"");
    // A percent sign is doubled, since desktop entries use it to start field codes. That alone
    // does not call for quotes, while the space in the next case does.
    EXPECT_EQ(desktop_exec_argument("/a/100%"), "/a/100%%");
    EXPECT_EQ(desktop_exec_argument("/a b/50%"), "\"/a b/50%%\"");
    // An empty argument has to be written as a pair of quotes, or it would vanish from the command
    // line.
    EXPECT_EQ(desktop_exec_argument(""), "\"\"");
}

TEST(DeepLinksAmong, KeepsArgumentsOfTheConfiguredSchemesInOrder) {
    const std::vector<std::string> args{
        "/usr/bin/kestrune", "--autostart", "kestrune://auth?code=ab", "https://example.com/", "KESTRUNE://x",
        "kestrune:",         "not a url"};
    // The scheme is matched without regard to case, but the argument is returned as it was
    // written. A bare "kestrune:" counts as a link, while the https address is left out because
    // its scheme is not in the list.
    EXPECT_EQ(kestrune::support::deep_links_among(args, {"kestrune"}),
              (std::vector<std::string>{"kestrune://auth?code=ab", "KESTRUNE://x", "kestrune:"}));
    EXPECT_TRUE(kestrune::support::deep_links_among(args, {}).empty());
}

TEST(OpenableUrl, OnlyWebMailAndPhoneLinks) {
    using kestrune::support::is_openable_url;
    EXPECT_TRUE(is_openable_url("https://example.com/a?b=c"));
    EXPECT_TRUE(is_openable_url("HTTP://example.com"));
    EXPECT_TRUE(is_openable_url("mailto:someone@example.com"));
    EXPECT_TRUE(is_openable_url("tel:+123"));
    EXPECT_FALSE(is_openable_url("file:///etc/passwd"));
    EXPECT_FALSE(is_openable_url("/usr/bin/xterm"));
    EXPECT_FALSE(is_openable_url("javascript:alert(1)"));
    EXPECT_FALSE(is_openable_url("kestrune://auth"));
    // An allowed scheme is not enough: a web address also needs a host.
    EXPECT_FALSE(is_openable_url("https://"));
    EXPECT_FALSE(is_openable_url(""));
}

TEST(PageMessage, ReadsNameAndArguments) {
    using kestrune::support::parse_page_message;
    const auto message = parse_page_message(R"({"command":"desktop_show_popover","args":{"a":[1,2]}})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->name, "desktop_show_popover");
    EXPECT_EQ(message->args, nlohmann::json::parse(R"({"a":[1,2]})"));
    // Absent and null arguments both become an empty object, so a reader of args gets an object in
    // either case.
    for (const char* text : {R"({"command":"x"})", R"({"command":"x","args":null})"}) {
        const auto plain = parse_page_message(text);
        ASSERT_TRUE(plain) << text;
        EXPECT_EQ(plain->args, nlohmann::json::object()) << text;
    }
}

TEST(PageMessage, RefusesMalformedOversizedAndNonObjectArguments) {
    using kestrune::support::parse_page_message;
    for (const char* text : {"", "nope", "[]", R"({"args":{}})", R"({"command":5})"})
        EXPECT_EQ(parse_page_message(text).error(), "The message to Kestrune is malformed.") << text;
    // Here the command name could be read, so the error names it, unlike the general message
    // above.
    for (const char* text :
         {R"({"command":"x","args":[1]})", R"({"command":"x","args":"a"})", R"({"command":"x","args":3})"})
        EXPECT_EQ(parse_page_message(text).error(), "The arguments for x must be a JSON object.") << text;

    // The string value alone is as long as the limit, so the JSON around it pushes the whole
    // message over.
    const std::string big =
        R"({"command":"x","args":{"s":")" + std::string(kestrune::support::page_message_limit, 'a') + "\"}}";
    EXPECT_EQ(parse_page_message(big).error(), "The message to Kestrune is too large.");
    const std::string fits = R"({"command":"x","args":{"s":"abc"}})";
    // The limit is inclusive: a message of exactly that many bytes passes, and a limit one byte
    // lower refuses it.
    EXPECT_TRUE(parse_page_message(fits, fits.size()));
    EXPECT_FALSE(parse_page_message(fits, fits.size() - 1));
}
