#include "fake/test_app.hpp"

#include <cstdlib>
#include <random>

#include "support/libc.hpp"

namespace kestrune::fake {

TempDir::TempDir() {
    if (const char* shared = std::getenv(shared_temp_dir_variable); shared != nullptr && shared[0] != '\0') {
        path_ = std::filesystem::u8path(shared);
        owned_ = false;
        return;
    }
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("kestrune-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    if (!owned_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

SharedTempDir::SharedTempDir(const TempDir& dir) {
    const auto text = dir.path().u8string();
    (void)support::set_environment(shared_temp_dir_variable, std::string(text.begin(), text.end()));
}

SharedTempDir::~SharedTempDir() { support::unset_environment(shared_temp_dir_variable); }

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

TestApp::TestApp() : TestApp(std::vector<std::string>{"kestrune"}) {}

TestApp::TestApp(std::vector<std::string> args)
    : config(app::build_config()), app{platform, config, state, clock, std::move(args)} {
    platform.config_directory = config_dir();
    app.spawn = [this](const std::string& name, std::function<void()> body) -> support::Status {
        std::lock_guard lock(spawned_mutex);
        spawned.emplace_back(name, std::move(body));
        return {};
    };
}

std::vector<std::string> TestApp::spawned_names() {
    std::lock_guard lock(spawned_mutex);
    std::vector<std::string> names;
    for (const auto& [name, body] : spawned) names.push_back(name);
    return names;
}

void TestApp::run_spawned(const std::string& name) {
    std::function<void()> body;
    {
        std::lock_guard lock(spawned_mutex);
        for (const auto& [spawned_name, spawned_body] : spawned)
            if (spawned_name == name) body = spawned_body;
    }
    if (body) body();
}

std::vector<std::string> TestApp::log_messages() const {
    std::vector<std::string> messages;
    std::istringstream in(read_file(config_dir() / "desktop.log"));
    for (std::string line; std::getline(in, line);) {
        const auto end = line.find("] ");
        messages.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return messages;
}

void TestApp::add_config_windows() {
    for (const auto& w : config.shell.windows) platform.add_window(w.label, w.url, w.visible);
}

}  // namespace kestrune::fake
