#include "windows/setup_launch.hpp"

#include <windows.h>

#include "support/utf16_windows.hpp"
#include "windows/handles.hpp"

namespace kestrune::windows {

std::wstring setup_command_line(const std::filesystem::path& setup) {
    return L"\"" + setup.wstring() + L"\" " + passive_update_switches;
}

support::Status start_setup(const std::filesystem::path& setup) {
    const std::wstring program = setup.wstring();
    std::wstring command_line = setup_command_line(setup);  // CreateProcessW may write into it
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const std::wstring folder = setup.parent_path().wstring();
    if (::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                         &startup, &process) == 0)
        return support::fail("the setup program did not start (" + support::windows_error_text(::GetLastError()) + ")");
    const UniqueHandle owned_process(process.hProcess);
    const UniqueHandle owned_thread(process.hThread);
    return {};
}

}  // namespace kestrune::windows
