#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "app/log.hpp"
#include "fake/test_app.hpp"

namespace kestrune {
namespace {

using fake::read_file;
using fake::TestApp;
using fake::write_file;

TEST(Log, FirstLineCreatesTheDirectoryAndHasTheExactFormat) {
    TestApp t;
    t.clock.wall_ms = 1'765'000'000'999;
    app::log_line(t.app, "setup: hello — ünïcode");
    EXPECT_EQ(read_file(t.config_dir() / "desktop.log"), "[1765000000] setup: hello — ünïcode\n");
}

TEST(Log, ClockBefore1970WritesZero) {
    TestApp t;
    t.clock.wall_ms = -5'000;
    app::log_line(t.app, "x");
    EXPECT_EQ(read_file(t.config_dir() / "desktop.log"), "[0] x\n");
}

TEST(Log, LinesAppend) {
    TestApp t;
    app::log_line(t.app, "one");
    app::log_line(t.app, "two");
    EXPECT_EQ(t.log_messages(), (std::vector<std::string>{"one", "two"}));
}

struct RotationCase {
    std::uintmax_t existing_size;
    bool rotates;
    friend void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.existing_size << " bytes"; }
};

class LogRotation : public testing::TestWithParam<RotationCase> {};

TEST_P(LogRotation, RotatesOnlyAboveTheThreshold) {
    TestApp t;
    const auto dir = t.config_dir();
    write_file(dir / "desktop.log", std::string(GetParam().existing_size, 'a'));
    write_file(dir / "desktop.log.1", "older");
    app::log_line(t.app, "next");
    if (GetParam().rotates) {
        EXPECT_EQ(std::filesystem::file_size(dir / "desktop.log.1"), GetParam().existing_size);
        EXPECT_EQ(t.log_messages(), std::vector<std::string>{"next"});
    } else {
        EXPECT_EQ(read_file(dir / "desktop.log.1"), "older");
        EXPECT_EQ(std::filesystem::file_size(dir / "desktop.log"),
                  GetParam().existing_size + std::string("[1700000000] next\n").size());
    }
}

INSTANTIATE_TEST_SUITE_P(Boundary, LogRotation,
                         testing::Values(RotationCase{524288, false}, RotationCase{524289, true},
                                         RotationCase{0, false}, RotationCase{600000, true}));

TEST(Log, UnresolvableDirectoryDropsTheLineSilently) {
    TestApp t;
    t.platform.fail("config_dir", "no home");
    app::log_line(t.app, "lost");
    EXPECT_FALSE(std::filesystem::exists(t.config_dir()));
}

TEST(Log, ConcurrentWritersKeepLinesWhole) {
    TestApp t;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&t, i] {
            for (int n = 0; n < 200; ++n)
                app::log_line(t.app, "thread " + std::to_string(i) + " " + std::string(200, 'x'));
        });
    for (auto& thread : threads) thread.join();
    const std::regex line(R"(\[\d+\] thread \d x{200})");
    const auto messages = read_file(t.config_dir() / "desktop.log");
    std::istringstream in(messages);
    int count = 0;
    for (std::string text; std::getline(in, text); ++count) ASSERT_TRUE(std::regex_match(text, line)) << text;
    EXPECT_EQ(count, 800);
}

TEST(Log, LinesLongerThanAnyBufferStayWholeUnderConcurrentWriters) {
    // Far beyond stdio's buffer: each line must still reach the file in one write.
    TestApp t;
    constexpr std::size_t length = 40'000;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&t, i] {
            for (int n = 0; n < 3; ++n) app::log_line(t.app, std::string(length, static_cast<char>('a' + i)));
        });
    for (auto& thread : threads) thread.join();
    const auto messages = t.log_messages();
    ASSERT_EQ(messages.size(), 12u);
    for (const auto& m : messages) {
        ASSERT_EQ(m.size(), length);
        EXPECT_EQ(m.find_first_not_of(m.front()), std::string::npos) << "a line mixes the text of two writers";
    }
}

#if defined(_WIN32)
// Another writer (another process, here a second handle) holds the log's lock
// for its own line: an append waits until it lets go, then lands after it, whole.
TEST(Log, AnAppendWaitsWhileAnotherWriterHoldsTheLock) {
    using namespace std::chrono_literals;
    TestApp t;
    app::log_line(t.app, "first");
    const auto path = t.config_dir() / "desktop.log";
    const HANDLE other = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED whole{};
    ASSERT_TRUE(::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));

    auto appended = std::async(std::launch::async, [&t] { app::log_line(t.app, "second"); });
    const bool waited = appended.wait_for(500ms) == std::future_status::timeout;
    const std::string held = "[1700000000] the other writer's line\n";
    DWORD written = 0;
    const bool wrote = ::WriteFile(other, held.data(), static_cast<DWORD>(held.size()), &written, nullptr) != 0;
    OVERLAPPED again{};
    (void)::UnlockFileEx(other, 0, MAXDWORD, MAXDWORD, &again);
    (void)::CloseHandle(other);
    appended.get();

    EXPECT_TRUE(waited) << "the append did not wait for the lock";
    ASSERT_TRUE(wrote && written == held.size());
    EXPECT_EQ(t.log_messages(), (std::vector<std::string>{"first", "the other writer's line", "second"}));
}
#endif

}  // namespace
}  // namespace kestrune
