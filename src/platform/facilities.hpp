// The shell's smaller facilities: paths, shell-open, deep links, launch at
// login, the network's proxy, dialogs, the global shortcut, lifecycle.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace kestrune::platform {

class Paths {
public:
    virtual ~Paths() = default;
    // The per-user configuration directory, joined with the identifier.
    virtual support::Result<std::filesystem::path> config_dir() = 0;
};

class ShellOpen {
public:
    virtual ~ShellOpen() = default;
    // Opens a URL (or file) with the program the system associates with it.
    virtual support::Status open_with_system(const std::string& url) = 0;
};

class DeepLinks {
public:
    virtual ~DeepLinks() = default;
    // The links the process was started with (may be none).
    virtual support::Result<std::vector<std::string>> start_urls() = 0;
    // Emits every deep link among the arguments as a "deep-link://new-url" event.
    virtual void handle_cli_args(const std::vector<std::string>& args) = 0;
    // Event subscription by name with a text payload (a JSON array of URLs for deep links).
    virtual void listen(const std::string& event, std::function<void(const std::string& payload)> handler) = 0;
};

class Autostart {
public:
    virtual ~Autostart() = default;
    // Registers the program, with the launch arguments given at registration, to start at login.
    virtual support::Status enable_autostart() = 0;
    virtual support::Result<bool> autostart_enabled() = 0;
};

class Network {
public:
    virtual ~Network() = default;
    // The proxy the desktop's settings give for a URL, as the pages' requests
    // use it: "" for direct, else a proxy URL ("http://host:3128",
    // "socks5h://host:1080"). Callable from any thread; may block.
    virtual support::Result<std::string> proxy_for_url(const std::string& url) = 0;
};

enum class DialogKind { Info, Warning, Error };

// What a dialog says: its title, its text and, under the text in the
// dialog's smaller type, an optional secondary text.
struct DialogText {
    std::string title{};
    std::string text{};
    DialogKind kind = DialogKind::Info;
    std::string secondary{};  // "" for none
    // The secondary text can be selected and copied (an address the user may
    // want to paste elsewhere); it never takes the focus from the buttons.
    bool secondary_selectable = false;
};

// The button that Enter answers with and that has the focus when the dialog opens.
enum class DialogDefault { Yes, No };

struct QuestionButtons {
    std::string yes_label{};  // the confirming button
    std::string no_label{};
    DialogDefault default_button = DialogDefault::Yes;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Blocking; callable from worker threads (never from the main thread).
    virtual support::Status message_dialog(const DialogText& text) = 0;
    // True for the confirming button; the window button counts as the other.
    virtual support::Result<bool> ask_dialog(const DialogText& text, const QuestionButtons& buttons) = 0;

    // The plain forms: one text, and for a question the confirming button as the default.
    support::Status message_dialog(const std::string& title, const std::string& text, DialogKind kind) {
        return message_dialog(DialogText{.title = title, .text = text, .kind = kind});
    }
    support::Result<bool> ask_dialog(const std::string& title, const std::string& text, DialogKind kind,
                                     const std::string& yes_label, const std::string& no_label) {
        return ask_dialog(DialogText{.title = title, .text = text, .kind = kind},
                          QuestionButtons{.yes_label = yes_label, .no_label = no_label});
    }
};

enum class ShortcutState { Pressed, Released };

class GlobalShortcut {
public:
    virtual ~GlobalShortcut() = default;
    virtual support::Status register_shortcut(const std::string& normalized) = 0;
    virtual support::Status unregister_shortcut(const std::string& normalized) = 0;
};

class Lifecycle {
public:
    virtual ~Lifecycle() = default;
    // Asks the shell to exit with a code; the exit proceeds after the run-event handler saw it.
    virtual void exit(int code) = 0;
    // Starts the program anew; does not return on success.
    virtual support::Status restart() = 0;
    // Runs a function on the main thread later (never waits).
    virtual void post_to_main(std::function<void()> fn) = 0;
    virtual bool on_main_thread() = 0;
};

}  // namespace kestrune::platform
