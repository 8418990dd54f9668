// The timer window's global shortcut: RegisterHotKey on the message window
// (MOD_NOREPEAT: holding the keys down fires once). WM_HOTKEY reports the
// press only: Windows tells nothing of the release, so the shortcut hook sees
// Pressed and never Released.
#include "support/utf16_windows.hpp"
#include "windows/hotkeys.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

// Ids 0xC000 and above belong to shared libraries.
constexpr int last_application_id = 0xBFFF;

std::string registration_error(DWORD code) {
    if (code == ERROR_HOTKEY_ALREADY_REGISTERED) return "Windows or another program already uses that combination";
    return support::windows_error_text(code);
}

}  // namespace

support::Status WinPlatform::register_shortcut(const std::string& normalized) {
    const auto combination = hotkey_combination(normalized);
    if (!combination) return support::fail(combination.error());
    return invoke_on_main([&]() -> support::Status {
        if (!message_window_) return support::fail("the message window is not there");
        if (!hotkeys_) hotkeys_ = std::make_unique<HotKeys>();
        auto& registered = hotkeys_->by_text;
        if (registered.contains(normalized)) return {};
        for (const auto& [text, entry] : registered)
            if (entry.combination == *combination) {
                registered[normalized] = entry;
                return {};
            }
        if (hotkeys_->next_id > last_application_id) return support::fail("no hot-key id is left");
        const int id = hotkeys_->next_id;
        if (::RegisterHotKey(message_window_.get(), id, combination->modifiers | MOD_NOREPEAT,
                             combination->virtual_key) == 0)
            return support::fail(registration_error(::GetLastError()));
        ++hotkeys_->next_id;
        registered[normalized] = HotKeys::Registered{*combination, id};
        return {};
    });
}

support::Status WinPlatform::unregister_shortcut(const std::string& normalized) {
    return invoke_on_main([&]() -> support::Status {
        if (!hotkeys_ || !hotkeys_->by_text.contains(normalized))
            return support::fail(normalized + " is not registered");
        auto& registered = hotkeys_->by_text;
        const int id = registered.at(normalized).id;
        bool shared = false;
        for (const auto& [text, entry] : registered) shared = shared || (entry.id == id && text != normalized);
        if (!shared && ::UnregisterHotKey(message_window_.get(), id) == 0)
            return support::fail(support::windows_error_text(::GetLastError()));
        registered.erase(normalized);
        return {};
    });
}

std::optional<LRESULT> WinPlatform::hotkey_message(UINT message, WPARAM wparam, LPARAM lparam) {
    (void)lparam;
    if (message != WM_HOTKEY) return std::nullopt;
    if (!hotkeys_) return 0;
    std::optional<std::string> pressed;
    for (const auto& [text, entry] : hotkeys_->by_text)
        if (static_cast<WPARAM>(entry.id) == wparam) {
            pressed = text;
            break;
        }
    // The process that got the hot key may bring its windows forward: the
    // hook shows and focuses the timer window right here.
    if (pressed && hooks_.shortcut) hooks_.shortcut(*pressed, platform::ShortcutState::Pressed);
    return 0;
}

}  // namespace kestrune::windows
