// Message and question dialogs (task dialogs of the common controls, version
// 6 by the program's manifest). A dialog runs on the main thread: a worker
// that asks waits for the answer; called on the main thread, the dialog runs
// its own loop there. Once the message loop has ended no dialog can show:
// that counts as closed by its window button.
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "support/utf16_windows.hpp"
#include "windows/top_windows.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

PCWSTR icon_of(platform::DialogKind kind) {
    switch (kind) {
        case platform::DialogKind::Info: return TD_INFORMATION_ICON;
        case platform::DialogKind::Warning: return TD_WARNING_ICON;
        case platform::DialogKind::Error: return TD_ERROR_ICON;
    }
    return TD_INFORMATION_ICON;
}

// A button's label as the text itself: "&" would mark the next letter as its access key.
std::wstring button_label(const std::string& label) {
    std::wstring out;
    for (const wchar_t c : support::utf8_to_wide(label)) {
        if (c == L'&') out.push_back(L'&');
        out.push_back(c);
    }
    return out;
}

struct Question {
    std::wstring yes;
    std::wstring no;
    bool yes_is_default = true;
};

// Shows the dialog (main thread) and returns the button it was answered with
// (IDOK, IDYES, IDNO, or IDCANCEL when closed by its window button or Escape).
support::Result<int> show_task_dialog(HWND owner, const platform::DialogText& text,
                                      const std::optional<Question>& question) {
    const std::wstring title = support::utf8_to_wide(text.title);
    const std::wstring main = support::utf8_to_wide(text.text);
    const std::wstring secondary = support::utf8_to_wide(text.secondary);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = owner;
    config.hInstance = ::GetModuleHandleW(nullptr);
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
    if (owner != nullptr) config.dwFlags |= TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = icon_of(text.kind);
    config.pszMainInstruction = main.c_str();
    if (!secondary.empty()) config.pszContent = secondary.c_str();
    TASKDIALOG_BUTTON buttons[2] = {};
    if (question) {
        buttons[0] = {IDYES, question->yes.c_str()};
        buttons[1] = {IDNO, question->no.c_str()};
        config.pButtons = buttons;
        config.cButtons = 2;
        // Enter answers with the default button, which has the focus.
        config.nDefaultButton = question->yes_is_default ? IDYES : IDNO;
    } else {
        config.dwCommonButtons = TDCBF_OK_BUTTON;
        config.nDefaultButton = IDOK;
    }
    int pressed = IDCANCEL;
    const HRESULT shown = ::TaskDialogIndirect(&config, &pressed, nullptr, nullptr);
    if (FAILED(shown))
        return support::fail("the dialog could not be shown (" +
                             support::windows_error_text(static_cast<unsigned long>(shown)) + ")");
    return pressed;
}

// The main window owns the dialog when it is shown, so that the dialog comes up over it.
HWND dialog_owner(const std::shared_ptr<WindowRecord>& main) {
    if (!main || !main->window || ::IsWindowVisible(main->window.get()) == FALSE) return nullptr;
    return main->window.get();
}

}  // namespace

support::Status WinPlatform::message_dialog(const platform::DialogText& text) {
    const auto pressed = invoke_on_main([this, &text]() -> support::Result<int> {
        return show_task_dialog(dialog_owner(find("main")), text, std::nullopt);
    });
    if (!pressed && pressed.error() != loop_ended_text) return support::fail(pressed.error());
    return {};
}

support::Result<bool> WinPlatform::ask_dialog(const platform::DialogText& text,
                                              const platform::QuestionButtons& buttons) {
    const Question question{button_label(buttons.yes_label), button_label(buttons.no_label),
                            buttons.default_button == platform::DialogDefault::Yes};
    const auto pressed = invoke_on_main([this, &text, &question]() -> support::Result<int> {
        return show_task_dialog(dialog_owner(find("main")), text, question);
    });
    if (!pressed) {
        if (pressed.error() == loop_ended_text) return false;
        return support::fail(pressed.error());
    }
    return *pressed == IDYES;
}

}  // namespace kestrune::windows
