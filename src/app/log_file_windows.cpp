#include <windows.h>

#include "app/log_file.hpp"

namespace kestrune::app {

void append_to_log_file(const std::filesystem::path& file, std::string_view bytes) {
    // The path is wide already; the handle appends at the end of the file
    // (read access only because LockFileEx asks for it).
    const HANDLE handle = ::CreateFileW(file.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    // Appends through FILE_APPEND_DATA handles of several threads are not
    // whole on every file system: each append holds the file's lock, so lines
    // never mix. A short write (disk full) loses the rest of the line.
    OVERLAPPED whole{};
    const bool locked = ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    DWORD written = 0;
    (void)::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (locked) {
        OVERLAPPED again{};
        (void)::UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &again);
    }
    (void)::CloseHandle(handle);
}

}  // namespace kestrune::app
