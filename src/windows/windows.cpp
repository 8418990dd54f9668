// The shell's top-level windows: one per label, their state, geometry and events.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

bool WinPlatform::has_window(const std::string& label) {
    (void)label;
    return false;
}

std::vector<std::string> WinPlatform::window_labels() { return {}; }

support::Status WinPlatform::show(const std::string& label) {
    (void)label;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::hide(const std::string& label) {
    (void)label;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::focus(const std::string& label) {
    (void)label;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::minimize(const std::string& label) {
    (void)label;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::unminimize(const std::string& label) {
    (void)label;
    return support::fail(std::string(not_built));
}

support::Result<bool> WinPlatform::is_visible(const std::string& label) {
    (void)label;
    return support::fail(std::string(not_built));
}

support::Result<bool> WinPlatform::is_minimized(const std::string& label) {
    (void)label;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::set_always_on_top(const std::string& label, bool on_top) {
    (void)label;
    (void)on_top;
    return support::fail(std::string(not_built));
}

support::Result<platform::PhysicalPosition> WinPlatform::outer_position(const std::string& label) {
    (void)label;
    return support::fail(std::string(not_built));
}

support::Result<platform::PhysicalSize> WinPlatform::outer_size(const std::string& label) {
    (void)label;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::set_position(const std::string& label, platform::PhysicalPosition position) {
    (void)label;
    (void)position;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::set_size(const std::string& label, platform::PhysicalSize size) {
    (void)label;
    (void)size;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::on_window_event(const std::string& label, platform::WindowEventHandler handler) {
    (void)label;
    (void)handler;
    return support::fail(std::string(not_built));
}

support::Status WinPlatform::set_dark_theme() { return support::fail(std::string(not_built)); }

void WinPlatform::create_windows() { return; }

std::shared_ptr<WindowRecord> WinPlatform::find(const std::string& label) const {
    (void)label;
    return nullptr;
}

}  // namespace kestrune::windows
