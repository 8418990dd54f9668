// The application and its loop: the single instance, the message-only
// window, the first start's windows and set-up, exit and restart.
#include <utility>

#include "windows/command_line_quoting.hpp"

#include "support/shell_links.hpp"
#include "support/utf16_windows.hpp"
#include "windows/away_watch.hpp"
#include "windows/connectivity_watch.hpp"
#include "windows/hotkeys.hpp"
#include "windows/make_platform.hpp"
#include "windows/single_instance.hpp"
#include "windows/top_windows.hpp"
#include "windows/tray_area.hpp"
#include "windows/web_shell.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

LRESULT CALLBACK message_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* platform = reinterpret_cast<WinPlatform*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (platform == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
    return platform->on_message(window, message, wparam, lparam);
}

}  // namespace

std::unique_ptr<platform::Platform> make_win_platform(std::vector<std::string> argv) {
    return std::make_unique<WinPlatform>(std::move(argv));
}

support::Result<std::filesystem::path> executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return support::fail("the program's path is unknown (" + support::windows_error_text(::GetLastError()) +
                                 ")");
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The tray's record is there from the start: any thread asks it whether an icon exists.
WinPlatform::WinPlatform(std::vector<std::string> argv) : argv_(std::move(argv)), tray_(std::make_unique<TrayArea>()) {}

WinPlatform::~WinPlatform() = default;

void WinPlatform::register_facility(const platform::FacilitySettings& settings) {
    facilities_.push_back(settings);
    if (settings.kind == platform::FacilityKind::WindowState) skip_initial_restore_ = settings.skip_initial_restore;
    if (settings.kind == platform::FacilityKind::Autostart) launch_args_ = settings.launch_args;
    if (settings.kind == platform::FacilityKind::Updater) updater_settings_ = settings;
}

void WinPlatform::set_hooks(platform::Hooks hooks) { hooks_ = std::move(hooks); }

void WinPlatform::log(const std::string& message) const {
    if (hooks_.log) hooks_.log(message);
}

support::Status WinPlatform::build(const platform::ShellConfig& config) {
    config_ = config;
    if (auto path = executable_path()) executable_ = std::move(*path);

    // Before anything else: a second start only hands its arguments over.
    const auto primary = claim_single_instance();
    if (!primary) return support::fail(primary.error());
    if (!*primary) return {};

    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = message_window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = message_window_class;
    if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return support::fail("the message window's class was refused (" +
                             support::windows_error_text(::GetLastError()) + ")");
    // Named by the identifier, so that a second start finds it.
    const std::wstring title = support::utf8_to_wide(config.identifier);
    message_window_.reset(::CreateWindowExW(0, message_window_class, title.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                            nullptr, instance, this));
    if (!message_window_)
        return support::fail("the message window could not be made (" + support::windows_error_text(::GetLastError()) +
                             ")");
    mark_main_thread(message_window_.get());
    return {};
}

int WinPlatform::run() {
    // A second start: its arguments went to the running instance in build().
    if (!message_window_) return 0;
    start_primary();
    MSG message{};
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // From here no window work runs any more: workers' calls fail instead.
    mark_main_loop_ended();
    return exit_code_;
}

void WinPlatform::start_primary() {
    primary_started_ = true;
    create_windows();
    if (hooks_.run_event) (void)hooks_.run_event({platform::RunEventKind::Ready, std::nullopt});
    if (hooks_.setup) hooks_.setup();
    for (const auto& facility : facilities_)
        if (facility.kind == platform::FacilityKind::DeepLink) {
            windows::post_to_main([this] { register_scheme_handler(); });
            break;
        }
}

LRESULT WinPlatform::on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == run_posted_message) {
        run_posted(wparam);
        return 0;
    }
    using Handler = std::optional<LRESULT> (WinPlatform::*)(UINT, WPARAM, LPARAM);
    for (const Handler handler :
         {&WinPlatform::single_instance_message, &WinPlatform::tray_message, &WinPlatform::hotkey_message,
          &WinPlatform::session_message, &WinPlatform::power_message, &WinPlatform::installer_message})
        if (const auto answer = (this->*handler)(message, wparam, lparam)) return *answer;
    return ::DefWindowProcW(window, message, wparam, lparam);
}

void WinPlatform::exit(int code) {
    auto work = [this, code] {
        if (exiting_) return;
        const auto reply = hooks_.run_event ? hooks_.run_event({platform::RunEventKind::ExitRequested, code})
                                            : platform::RunEventReply::Proceed;
        if (reply == platform::RunEventReply::PreventExit) return;
        finish_exit(code);
    };
    if (is_main_thread())
        work();
    else
        windows::post_to_main(std::move(work));
}

void WinPlatform::finish_exit(int code) {
    exiting_ = true;
    exit_code_ = code;
    if (hooks_.run_event) (void)hooks_.run_event({platform::RunEventKind::Exit, std::nullopt});
    hide_tray_icons();
    save_window_state();
    ::PostQuitMessage(code);
}

support::Status WinPlatform::restart() {
    return invoke_on_main([this]() -> support::Status {
        if (executable_.empty()) return support::fail("the program could not be started anew: its path is unknown");
        // The path the program was started from: after an update it holds the new version.
        std::vector<std::wstring> args{executable_.wstring()};
        for (const auto& arg : support::restart_arguments(argv_, config_.deep_link_schemes))
            args.push_back(support::utf8_to_wide(arg));
        std::wstring command_line = quote_command_line(args);
        save_window_state();
        // The new process must become the running instance, not hand its arguments to this one.
        release_single_instance();
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION started{};
        if (::CreateProcessW(executable_.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &started) == FALSE) {
            const DWORD error = ::GetLastError();
            // This instance goes on running: it takes its place back.
            (void)claim_single_instance();
            return support::fail("the program could not be started anew (" + support::windows_error_text(error) + ")");
        }
        UniqueHandle process(started.hProcess);
        UniqueHandle thread(started.hThread);
        hide_tray_icons();
        // The new process may bring its window forward.
        (void)::AllowSetForegroundWindow(started.dwProcessId);
        exiting_ = true;
        exit_code_ = 0;
        ::PostQuitMessage(0);
        return {};
    });
}

void WinPlatform::post_to_main(std::function<void()> fn) { windows::post_to_main(std::move(fn)); }

bool WinPlatform::on_main_thread() { return is_main_thread(); }

}  // namespace kestrune::windows
