// The update commands pages may call. The trusted-page rule is applied by
// the dispatcher before any of these runs.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>

#include "app/app.hpp"

namespace kestrune::update {

inline constexpr std::chrono::seconds page_check_memo_span{120};
inline constexpr const char* memo_failure_suffix =
    " (That was the last check, under two minutes ago. Try again in a couple of minutes.)";
// The same after "Couldn't reach the update server: ", which names it already:
// "the server took too long to answer".
inline constexpr const char* reached_server_words = "the server";
inline constexpr const char* page_check_busy = "Kestrune is already checking for an update. Try again in a moment.";

// {"current": running version, "available": the known update or null}.
platform::CommandAnswer update_status(app::App& app);

support::Result<platform::CommandAnswer> update_status_command(app::App& app);
// Blocks on the feed; runs off the main thread.
support::Result<platform::CommandAnswer> check_update_command(app::App& app);
// Blocks on the feed and the download; on success the program starts anew
// and this never returns. Runs off the main thread.
support::Result<platform::CommandAnswer> install_update_command(app::App& app);

}  // namespace kestrune::update
