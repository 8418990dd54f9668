// A fresh folder of its own for a downloaded setup program, under the user's
// temporary folder: made anew (never an existing one), with a random name.
#pragma once

#include <filesystem>

#include "support/result.hpp"

namespace kestrune::windows {

inline constexpr const char* update_folder_prefix = "kestrune-update-";

// The user's temporary folder (GetTempPathW).
support::Result<std::filesystem::path> user_temp_folder();

// Makes "kestrune-update-<16 random hex digits>" under `root`; a name that
// is already taken is never reused.
support::Result<std::filesystem::path> make_update_folder(const std::filesystem::path& root);

// Removes what earlier updates left under `root`: the folders named so, with
// the setup programs that ran from them. A folder still in use stays.
void remove_update_folders(const std::filesystem::path& root);

}  // namespace kestrune::windows
