// The program's own page for a window whose page cannot load: the name and
// icon, what is wrong in plain words, when it tries again and a "Try again"
// button. Self-contained (no outside resources), dark, and laid out in
// relative units so that it reads at every zoom factor.
#pragma once

#include <cstdint>
#include <string>

namespace kestrune::bridge {

struct OfflinePageText {
    std::string product_name;         // "Kestrune"
    std::string host;                 // the host that could not be reached
    std::string error;                // what went wrong, shown under the sentence
    std::int64_t retry_in_seconds{};  // counted down on the page
};

// Paths on the offline page's own origin, answered by the shell.
inline constexpr const char* offline_retry_path = "/retry";
inline constexpr const char* offline_icon_path = "/icon.png";

// The offline page's URL for a window: "kestrune-offline://<label>/".
std::string offline_page_url(const std::string& label);

// "Kestrune can't reach <host>."
std::string unreachable_sentence(const OfflinePageText& text);

// The whole page; every text in it is escaped.
std::string offline_page_html(const OfflinePageText& text);

}  // namespace kestrune::bridge
