// A fresh application on a fresh fake for each test, with a temporary
// configuration directory that is removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "fake/fake_clock.hpp"
#include "fake/fake_platform.hpp"

namespace kestrune::fake {

// A fresh, empty folder, removed with everything in it when the TempDir goes.
// Where the variable named by shared_temp_dir_variable is set (a death test's
// child, which GoogleTest starts as a new process on Windows), the folder is
// the one the parent named, and the parent removes it.
inline constexpr const char* shared_temp_dir_variable = "KESTRUNE_TEST_SHARED_DIR";

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool owned_ = true;
};

// Names a TempDir for the death tests' children while it lives.
class SharedTempDir {
public:
    explicit SharedTempDir(const TempDir& dir);
    ~SharedTempDir();
    SharedTempDir(const SharedTempDir&) = delete;
    SharedTempDir& operator=(const SharedTempDir&) = delete;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

struct TestApp {
    TestApp();
    explicit TestApp(std::vector<std::string> args);

    // The configuration directory the fake reports (inside the temp dir, not yet created).
    std::filesystem::path config_dir() const { return temp.path() / "config" / "app.kestrune.desktop"; }
    // The log's lines without their "[seconds] " prefix.
    std::vector<std::string> log_messages() const;
    // Adds the two windows of the configuration to the fake.
    void add_config_windows();
    // Names of the threads the code asked to start, in order (they are not started).
    std::vector<std::string> spawned_names();
    // Runs the body of the last thread started under `name` on the calling thread.
    void run_spawned(const std::string& name);

    TempDir temp;
    FakePlatform platform;
    app::Config config;
    app::AppState state;
    FakeClock clock;
    app::App app;
    std::mutex spawned_mutex;
    std::vector<std::pair<std::string, std::function<void()>>> spawned;
};

}  // namespace kestrune::fake
