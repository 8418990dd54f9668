#include "windows/update_folder.hpp"

#include <windows.h>

#include <array>
#include <cstdint>
#include <vector>

#include "support/random.hpp"
#include "support/utf16_windows.hpp"

namespace kestrune::windows {

support::Result<std::filesystem::path> user_temp_folder() {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0 || length > buffer.size())
        return support::fail("the temporary folder is unknown (" + support::windows_error_text(::GetLastError()) + ")");
    buffer.resize(length);
    return std::filesystem::path(buffer);
}

support::Result<std::filesystem::path> make_update_folder(const std::filesystem::path& root) {
    DWORD last_error = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::array<std::uint8_t, 8> bytes{};
        if (auto filled = support::random_bytes(bytes); !filled) return support::fail(filled.error());
        const auto folder = root / (std::string(update_folder_prefix) + support::lower_hex(bytes));
        // Fails when the name exists: the folder is always one this call made.
        if (::CreateDirectoryW(folder.c_str(), nullptr) != 0) return folder;
        last_error = ::GetLastError();
        if (last_error != ERROR_ALREADY_EXISTS) break;
    }
    return support::fail("could not make a folder for the update in " + support::wide_to_utf8(root.wstring()) + " (" +
                         support::windows_error_text(last_error) + ")");
}

void remove_update_folders(const std::filesystem::path& root) {
    std::error_code error;
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.starts_with(support::utf8_to_wide(update_folder_prefix)) && entry.is_directory(error) &&
            !entry.is_symlink(error))
            found.push_back(entry.path());
    }
    for (const auto& folder : found) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

}  // namespace kestrune::windows
