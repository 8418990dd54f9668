// The global shortcuts registered on the message window.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "windows/hotkey_keys.hpp"

namespace kestrune::windows {

// Main thread only. Two texts can name one combination ("CTRL+F7",
// "CTRL+F07"): the first registers it, the last one's removal releases it.
struct HotKeys {
    struct Registered {
        HotKeyCombination combination;
        int id = 0;  // RegisterHotKey's id, WM_HOTKEY's wParam
    };
    std::map<std::string, Registered> by_text;
    int next_id = 1;  // ids 0x0000 to 0xBFFF are the application's
};

}  // namespace kestrune::windows
