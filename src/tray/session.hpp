// Taking in the session a trusted page pushes: the user's API credentials.
#pragma once

#include <string>
#include <string_view>

#include "app/app.hpp"

namespace kestrune::tray {

inline constexpr std::size_t max_token_length = 512;
inline constexpr std::size_t user_id_length = 36;

inline constexpr const char* log_push_without_url = "tray: session push from a webview with no URL";
inline constexpr const char* log_push_refused = "tray: session push refused, origin ";
inline constexpr const char* log_no_host = "(none)";
inline constexpr const char* log_session_cleared = "tray: session cleared (signed out or no token)";
inline constexpr const char* log_session_accepted = "tray: session accepted for user ";

// 1 to 512 characters, each visible ASCII (no space).
bool valid_token(std::string_view token);
// 36 characters, each a hexadecimal digit or "-".
bool valid_user_id(std::string_view user_id);

// The effect of desktop_set_session from the webview `label` (null arguments
// count as empty strings). Never refuses: the page's call always answers null.
void on_set_session(app::App& app, const std::string& label, const std::string& token, const std::string& user_id,
                    const std::string& company_id);

}  // namespace kestrune::tray
