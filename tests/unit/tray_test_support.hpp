// Shared pieces of the tray mirror's unit tests: a fake clock, an App on the
// fake platform with its log in a temporary configuration directory, and a
// stand-in for the service's API on 127.0.0.1.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/config.hpp"
#include "fake/fake_platform.hpp"
#include "fake/test_app.hpp"
#include "support/clock.hpp"

namespace kestrune::test {

// A clock the test moves by hand; safe to read from the threads under test.
class FakeClock final : public support::Clock {
public:
    std::atomic<std::int64_t> wall_ms{1'700'000'000'000};
    std::atomic<std::int64_t> monotonic_ns{5'000'000'000'000};

    std::int64_t wall_millis() override { return wall_ms.load(); }
    std::chrono::steady_clock::time_point monotonic() override {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(monotonic_ns.load()));
    }
    void advance(std::chrono::milliseconds by) {
        wall_ms += by.count();
        monotonic_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(by).count();
    }
    std::int64_t wall_seconds() const { return wall_ms.load() / 1000; }
};

// The tests' one temporary folder helper, with its path as a member.
struct TempDir {
    fake::TempDir made;
    std::filesystem::path path = made.path();
};

// An App on a fresh fake platform; its log is the real desktop.log in a temporary directory.
class TrayTest : public ::testing::Test {
protected:
    TrayTest() { fake.config_directory = dir.path; }

    // The messages of desktop.log, without their "[seconds] " prefix.
    std::vector<std::string> log_messages() const {
        std::vector<std::string> messages;
        std::ifstream in(dir.path / "desktop.log");
        for (std::string line; std::getline(in, line);) {
            const auto end = line.find("] ");
            messages.push_back(line.front() == '[' && end != std::string::npos ? line.substr(end + 2) : line);
        }
        return messages;
    }
    std::size_t log_count(const std::string& message) const {
        std::size_t n = 0;
        for (const auto& m : log_messages()) n += m == message ? 1 : 0;
        return n;
    }
    std::size_t log_count_starting(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& m : log_messages()) n += m.starts_with(prefix) ? 1 : 0;
        return n;
    }

    TempDir dir;
    fake::FakePlatform fake;
    app::Config config = app::build_config();
    app::AppState state;
    FakeClock clock;
    app::App app{fake, config, state, clock, {}};
};

// The service's running-timer and stop endpoints under "/api/v1", with
// answers set by the test, a record of what arrived, and a gate that holds
// answers back until the test releases them.
class ApiServer {
public:
    struct Seen {
        std::string method;
        std::string path;
        std::string user_id_param;
        std::string authorization;
        std::string content_type;
        std::string body;
    };
    struct Answer {
        int status = 200;
        std::string body = "null";
        std::string location;  // a Location header when not empty
    };

    ApiServer() {
        server_.Get("/api/v1/time-entries/timer/running",
                    [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, running_); });
        server_.Post("/api/v1/time-entries/timer/stop",
                     [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, stop_); });
        // Where a redirect of the tests points: any request that arrives here is recorded.
        server_.Get("/elsewhere", [this](const httplib::Request& req, httplib::Response& res) {
            Answer elsewhere{200, R"({"timer_started_at":"2024-05-01T09:30:00Z"})", ""};
            handle(req, res, elsewhere);
        });
        server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/api/v1/time-entries/timer/running");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 5000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ApiServer() {
        release();
        server_.stop();
        thread_.join();
    }
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1"; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    void answer_running(int status, std::string body = "null", std::string location = "") {
        set(running_, {status, std::move(body), std::move(location)});
    }
    void answer_stop(int status, std::string body = "{}") { set(stop_, {status, std::move(body), ""}); }

    // Requests that arrive from now on wait for release() before they are answered.
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }

    // Waits until `count` requests have arrived (each seen before it is answered).
    bool wait_for_requests(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return seen_.size() >= count; });
    }
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    void set(Answer& slot, Answer answer) {
        std::lock_guard lock(mutex_);
        slot = std::move(answer);
    }

    void handle(const httplib::Request& req, httplib::Response& res, const Answer& slot) {
        std::unique_lock lock(mutex_);
        seen_.push_back({req.method, req.path, req.get_param_value("userId"), req.get_header_value("Authorization"),
                         req.get_header_value("Content-Type"), req.body});
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_; });
        res.status = slot.status;
        if (!slot.location.empty()) res.set_header("Location", slot.location);
        res.set_content(slot.body, "application/json");
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    Answer running_;
    Answer stop_{200, "{}", ""};
    std::vector<Seen> seen_;
};

// Waits for a condition that another thread makes true, with a time-out.
inline bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

inline constexpr const char* test_user_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline constexpr const char* other_user_id = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

}  // namespace kestrune::test
