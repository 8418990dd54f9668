// Message and question dialogs for workers that wait for the answer.
// WORK IN PROGRESS: each operation here still fails with `not_built`.
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {
constexpr const char* not_built = "this part of the Windows program is not built yet";
}  // namespace

support::Status WinPlatform::message_dialog(const platform::DialogText& text) {
    (void)text;
    return support::fail(std::string(not_built));
}

support::Result<bool> WinPlatform::ask_dialog(const platform::DialogText& text,
                                              const platform::QuestionButtons& buttons) {
    (void)text;
    (void)buttons;
    return support::fail(std::string(not_built));
}

}  // namespace kestrune::windows
