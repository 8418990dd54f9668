#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "bridge/command_channel.hpp"
#include "bridge/commands.hpp"
#include "bridge/page_load.hpp"
#include "bridge/page_scripts.hpp"
#include "fake/test_app.hpp"
#include "support/thread.hpp"

namespace kestrune {
namespace {

using nlohmann::json;

// Calls a command and collects its one answer.
struct Call {
    bool handled = false;
    std::optional<std::expected<platform::CommandAnswer, std::string>> answer;
    int answers = 0;
};

Call call(fake::TestApp& t, const std::string& name, json args = json::object(), const std::string& label = "main") {
    Call result;
    result.handled = bridge::dispatch_desktop_command(
        t.app, {name, std::move(args), label}, [&result](std::expected<platform::CommandAnswer, std::string> answer) {
            result.answer = std::move(answer);
            ++result.answers;
        });
    return result;
}

class Commands : public testing::Test {
protected:
    void SetUp() override { t.add_config_windows(); }
    void untrusted() { t.platform.windows.at("main").url = "http://127.0.0.2:3000/index.html"; }
    fake::TestApp t;
};

TEST_F(Commands, NamesMatchExactly) {
    for (const char* name :
         {"desktop_show_popover ", "Desktop_show_popover", "desktop_show_popovers", "desktop_", "show_popover", ""}) {
        const auto result = call(t, name);
        EXPECT_FALSE(result.handled) << name;
        EXPECT_EQ(result.answers, 0) << name;
    }
}

struct RefusalCase {
    const char* command;
    const char* log_line;
    const char* message;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.command; }
};

class Refusals : public Commands, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, UntrustedPagesGetTheTextAndOneLogLine) {
    untrusted();
    const auto result = call(t, GetParam().command);
    ASSERT_TRUE(result.handled);
    ASSERT_TRUE(result.answer) << "refused on the delivering thread, before any task";
    ASSERT_FALSE(*result.answer);
    EXPECT_EQ(result.answer->error(), GetParam().message);
    EXPECT_EQ(t.log_messages(), std::vector<std::string>{GetParam().log_line});
    EXPECT_TRUE(t.platform.windows.at("popover").visible == false);
    EXPECT_EQ(t.state.tasks.thread_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    testing::Values(RefusalCase{"desktop_show_popover", "popover: show refused for a page that isn't Kestrune",
                                "The timer can only be opened from Kestrune itself."},
                    RefusalCase{"desktop_popover_prefs", "popover: prefs refused for a page that isn't Kestrune",
                                "Timer settings can only be read from Kestrune itself."},
                    RefusalCase{"desktop_set_popover_prefs",
                                "popover: set prefs refused for a page that isn't Kestrune",
                                "Timer settings can only be changed from Kestrune itself."},
                    RefusalCase{"desktop_away_prefs", "away: prefs refused for a page that isn't Kestrune",
                                "Away time settings can only be read from Kestrune itself."},
                    RefusalCase{"desktop_set_away_prefs", "away: set prefs refused for a page that isn't Kestrune",
                                "Away time settings can only be changed from Kestrune itself."},
                    RefusalCase{"desktop_reminder_prefs", "reminder: prefs refused for a page that isn't Kestrune",
                                "Reminder settings can only be read from Kestrune itself."},
                    RefusalCase{"desktop_set_reminder_prefs",
                                "reminder: set prefs refused for a page that isn't Kestrune",
                                "Reminder settings can only be changed from Kestrune itself."},
                    RefusalCase{"desktop_update_status", "updater: status refused for a page that isn't Kestrune",
                                "Updates can only be started from Kestrune itself."},
                    RefusalCase{"desktop_check_update", "updater: page check refused for a page that isn't Kestrune",
                                "Updates can only be checked from Kestrune itself."},
                    RefusalCase{"desktop_install_update", "updater: install refused for a page that isn't Kestrune",
                                "Updates can only be started from Kestrune itself."}));

TEST_F(Commands, SetSessionIsNeverRefused) {
    untrusted();
    const auto result = call(t, "desktop_set_session", {{"token", "t"}, {"userId", nullptr}});
    ASSERT_TRUE(result.answer && *result.answer);
    EXPECT_EQ(**result.answer, json(nullptr));
}

// The program loads a service page into a window that shows another origin:
// until the new document commits, the old one runs and keeps its own trust.
TEST_F(Commands, APageWithAProvisionalServiceLoadIsStillJudgedByItsOwnUrl) {
    untrusted();
    t.platform.loads_stay_provisional = true;
    bridge::run_timer_window_command(t.app, "open-settings");
    ASSERT_EQ(t.platform.windows.at("main").provisional_url,
              std::optional<std::string>("http://localhost:3000/settings"));

    const auto show = call(t, "desktop_show_popover");
    ASSERT_TRUE(show.answer && !*show.answer);
    EXPECT_EQ(show.answer->error(), "The timer can only be opened from Kestrune itself.");
    EXPECT_FALSE(t.platform.windows.at("popover").visible);

    const json session = {
        {"token", "attacker-token"}, {"userId", "00000000-0000-0000-0000-000000000000"}, {"companyId", ""}};
    ASSERT_TRUE(call(t, "desktop_set_session", session).answer);
    EXPECT_FALSE(t.state.tray_state.with([](const tray::TrayState& s) { return s.session.has_value(); }));

    t.platform.windows.at("main").scripts.clear();
    bridge::on_page_load(t.app, "main");
    EXPECT_EQ(t.platform.windows.at("main").scripts,
              std::vector<std::string>{bridge::version_script(t.config.version)});

    EXPECT_EQ(t.log_messages(), (std::vector<std::string>{"popover: show refused for a page that isn't Kestrune",
                                                          "tray: session push refused, origin 127.0.0.2"}));

    // Once the service's page has committed, it is trusted.
    t.platform.commit_load("main");
    const auto shown = call(t, "desktop_show_popover");
    ASSERT_TRUE(shown.answer && *shown.answer);
    ASSERT_TRUE(call(t, "desktop_set_session", session).answer);
    EXPECT_TRUE(t.state.tray_state.with([](const tray::TrayState& s) { return s.session.has_value(); }));
}

TEST_F(Commands, ShowPopoverFromATrustedPageShowsAndFocusesTheTimerWindow) {
    const auto result = call(t, "desktop_show_popover");
    ASSERT_TRUE(result.answer && *result.answer);
    EXPECT_EQ(**result.answer, json(nullptr));
    EXPECT_TRUE(t.platform.windows.at("popover").visible);
    EXPECT_TRUE(t.platform.windows.at("popover").focused);
}

TEST_F(Commands, HandlerFailureTextReachesThePage) {
    t.platform.fail("show popover", "window is gone");
    const auto result = call(t, "desktop_show_popover");
    ASSERT_TRUE(result.answer);
    ASSERT_FALSE(*result.answer);
    EXPECT_EQ(result.answer->error(), "The timer window did not open (window is gone).");
}

// The threads of this process, as the kernel counts them.
std::size_t thread_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Collects answers that may come from other threads.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::expected<platform::CommandAnswer, std::string>, std::string>>
        got;  // answer, answering thread

    platform::CommandResponder responder() {
        return [this](std::expected<platform::CommandAnswer, std::string> answer) {
            std::lock_guard lock(mutex);
            got.emplace_back(std::move(answer), support::current_thread_name());
            changed.notify_all();
        };
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return got.size() >= count; });
    }
};

TEST_F(Commands, UpdateCommandsRunAsTasksOnTheExecutor) {
    Answers answers;
    for (const char* name : {"desktop_check_update", "desktop_install_update"})
        EXPECT_TRUE(bridge::dispatch_desktop_command(t.app, {name, json::object(), "main"}, answers.responder()));
    ASSERT_TRUE(answers.wait_for(2));
    std::lock_guard lock(answers.mutex);
    // Both answered from the executor's workers, not from the delivering thread.
    for (const auto& [answer, thread] : answers.got) EXPECT_TRUE(thread == "task-1" || thread == "task-2") << thread;
    EXPECT_EQ(t.state.tasks.thread_count(), 2u);
}

// ThreadSanitizer starts a background thread of its own with the first thread
// the program starts.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr std::size_t sanitizer_threads = 1;
#endif
#endif
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t sanitizer_threads = 1;
#elif !defined(__has_feature)
constexpr std::size_t sanitizer_threads = 0;
#elif !__has_feature(thread_sanitizer)
constexpr std::size_t sanitizer_threads = 0;
#endif

TEST_F(Commands, AFloodOfAsyncCallsLeavesTheThreadCountFlat) {
    const std::size_t before = thread_count();
    // From an untrusted page: every call is refused at once and starts nothing.
    untrusted();
    for (int i = 0; i < 3000; ++i) {
        const auto result = call(t, i % 2 ? "desktop_check_update" : "desktop_install_update");
        ASSERT_TRUE(result.answer && !*result.answer) << i;
    }
    EXPECT_EQ(thread_count(), before);
    EXPECT_EQ(t.state.tasks.thread_count(), 0u);
    EXPECT_EQ(t.log_messages().size(), 3000u);

    // From a trusted page: each call is answered, by a task or as "too many waiting",
    // and never by more than the executor's two workers.
    t.platform.windows.at("main").url = "http://localhost:3000/index.html";
    Answers answers;
    std::size_t most = 0;
    for (int i = 0; i < 3000; ++i) {
        bridge::dispatch_desktop_command(t.app, {"desktop_check_update", json::object(), "main"}, answers.responder());
        most = std::max(most, thread_count());
    }
    ASSERT_TRUE(answers.wait_for(3000));
    EXPECT_LE(most, before + app::task_workers + sanitizer_threads);
    std::lock_guard lock(answers.mutex);
    EXPECT_EQ(answers.got.size(), 3000u);
    // Each answered by a worker, or at once with the full queue's text.
    const std::string queue_full = "The command could not be started (too many tasks are waiting).";
    for (const auto& [answer, thread] : answers.got)
        EXPECT_TRUE(thread == "task-1" || thread == "task-2" || (!answer && answer.error() == queue_full))
            << thread << ": " << (answer ? answer->dump() : answer.error());
}

TEST_F(Commands, WrongArgumentTypesAreRejectedBeforeTheHandlerRuns) {
    untrusted();  // a handler run would log a refusal
    for (const auto& args : {json{{"alwaysOnTop", "yes"}}, json{{"shortcut", 5}}, json{{"setShortcut", 1}}}) {
        const auto result = call(t, "desktop_set_popover_prefs", args);
        ASSERT_TRUE(result.answer);
        ASSERT_FALSE(*result.answer);
        EXPECT_TRUE(result.answer->error().starts_with("invalid argument")) << result.answer->error();
    }
    const auto session = call(t, "desktop_set_session", {{"token", 12}});
    ASSERT_FALSE(*session.answer);
    EXPECT_EQ(session.answer->error(),
              "invalid argument \"token\" for command desktop_set_session: expected a string or null");
    EXPECT_TRUE(t.log_messages().empty());
}

TEST(Arguments, MissingAndNullAreNotGiven) {
    const json args = {{"s", "text"}, {"n", nullptr}, {"b", true}};
    EXPECT_EQ(*bridge::string_argument(args, "c", "s"), std::optional<std::string>("text"));
    EXPECT_EQ(*bridge::string_argument(args, "c", "n"), std::nullopt);
    EXPECT_EQ(*bridge::string_argument(args, "c", "missing"), std::nullopt);
    EXPECT_EQ(*bridge::bool_argument(args, "c", "b"), std::optional<bool>(true));
    EXPECT_FALSE(bridge::bool_argument(args, "c", "s"));
    EXPECT_FALSE(bridge::string_argument(args, "c", "b"));
}

}  // namespace
}  // namespace kestrune
