// Prints what a user sees inside the top-level windows titled argv[1]: one
// line per child control, "<class>\t<visible 0|1>\t<left> <top> <right>
// <bottom>\t<text>", screen coordinates, UTF-8; a line "window\t<visible>"
// before each window's controls. Exits 1 when no window has that title.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring text_of(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

BOOL CALLBACK print_child(HWND child, LPARAM) {
    wchar_t class_name[128]{};
    ::GetClassNameW(child, class_name, 128);
    RECT rect{};
    ::GetWindowRect(child, &rect);
    std::printf("%s\t%d\t%ld %ld %ld %ld\t%s\n", utf8(class_name).c_str(), ::IsWindowVisible(child) ? 1 : 0, rect.left,
                rect.top, rect.right, rect.bottom, escaped(utf8(text_of(child))).c_str());
    return TRUE;
}

struct Search {
    std::wstring title;
    int found = 0;
};

BOOL CALLBACK visit_top(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    if (text_of(window) != search->title) return TRUE;
    ++search->found;
    std::printf("window\t%d\n", ::IsWindowVisible(window) ? 1 : 0);
    ::EnumChildWindows(window, print_child, 0);
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: window_texts TITLE\n", stderr);
        return 2;
    }
    Search search{argv[1]};
    ::EnumWindows(visit_top, reinterpret_cast<LPARAM>(&search));
    std::fflush(stdout);
    return search.found > 0 ? 0 : 1;
}
