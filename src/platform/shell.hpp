// Building and running the window shell: facilities, hooks, windows, the loop.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/facilities.hpp"
#include "platform/page_loads.hpp"
#include "support/result.hpp"

namespace kestrune::platform {

// One window of the compiled-in configuration; sizes in logical pixels.
struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    double width = 0, height = 0;
    double min_width = 0, min_height = 0;
    bool visible = true;
    bool focus = true;
    bool dark_theme = true;
    bool decorations = true;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool always_on_top = false, always_on_bottom = false;
    bool skip_taskbar = false;
    bool fullscreen = false, maximized = false, transparent = false;
    bool shadow = true;
    bool drag_drop = true;
    bool zoom_hotkeys = false;
    bool private_browsing = false;
};

// What the shell is built from.
struct ShellConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;  // in creation order
    std::vector<std::string> deep_link_schemes;
};

enum class FacilityKind {
    SingleInstance,
    ShellOpen,
    DeepLink,
    Autostart,
    WindowPositioner,
    Dialogs,
    Updater,
    WindowState,
    GlobalShortcut,
};

struct FacilitySettings {
    FacilityKind kind = FacilityKind::SingleInstance;
    std::vector<std::string> launch_args;           // Autostart
    std::vector<std::string> skip_initial_restore;  // WindowState: labels whose saved state is not applied
    std::string updater_endpoint;                   // Updater
    std::string updater_pubkey;                     // Updater
    std::string updater_ca_file;                    // Updater: empty for the system's store
};

enum class RunEventKind { Ready, ExitRequested, Exit };

struct RunEvent {
    RunEventKind kind = RunEventKind::Ready;
    std::optional<int> exit_code;  // ExitRequested
};

enum class RunEventReply { Proceed, PreventExit };

struct CommandCall {
    std::string name;
    nlohmann::json args = nlohmann::json::object();
    std::string label;  // the calling webview
};

// Settles the page's promise: a JSON value, or an error text. May be called
// once, from any thread.
// A command's answer to the page: its members keep the order they were
// added in, which is the order the page sees them in.
using CommandAnswer = nlohmann::ordered_json;
using CommandResponder = std::function<void(std::expected<CommandAnswer, std::string>)>;

struct Hooks {
    std::function<void(const std::string& label)> page_load;
    // How a window's load ended (main thread, once per load, after the load's
    // notifications).
    std::function<void(const std::string& label, const PageLoadOutcome&)> page_load_outcome;
    // The offline page's "Try again" (main thread).
    std::function<void(const std::string& label)> offline_retry;
    std::function<void(const std::string& menu_id)> menu_event;
    // False when the command is not one of ours; the shell then answers with its own error.
    std::function<bool(const CommandCall&, CommandResponder)> command;
    std::function<void()> setup;
    std::function<RunEventReply(const RunEvent&)> run_event;
    std::function<void(const std::vector<std::string>& argv, const std::string& cwd)> second_instance;
    std::function<void(const std::string& shortcut, ShortcutState)> shortcut;
    // The shell's own page API: may the page at url in window label call operation?
    std::function<bool(const std::string& label, const std::string& url, const std::string& operation)> page_permission;
    // One line for the diagnostic log, from the shell itself (main thread).
    std::function<void(const std::string& message)> log;
};

class Shell {
public:
    virtual ~Shell() = default;
    virtual void register_facility(const FacilitySettings& settings) = 0;
    virtual void set_hooks(Hooks hooks) = 0;
    // Prepares the shell; the windows are created when the loop first runs.
    virtual support::Status build(const ShellConfig& config) = 0;
    // Runs the event loop until the process should exit; returns the exit code.
    virtual int run() = 0;
};

}  // namespace kestrune::platform
