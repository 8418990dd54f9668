// The release feeds: "/linux/latest.json" and "/windows/latest.json" over
// https, answering 204 (no update) unless a test switch makes them offer the
// newer package (the release tarball, the setup program), or misbehave.
#pragma once

#include <httplib.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::devservice {

struct Services;

enum class FeedMode {
    none,           // 204: no update
    newer,          // the newer package, signed with the development key
    tampered,       // the newer package with one byte changed
    bad_signature,  // the newer package signed with another key
    garbage,        // 200 with a body that is not JSON
    error,          // 503
    stalled,        // the package starts, then stops sending
    endless,        // the package never ends
    http_url,       // the package's address is plain http
};

enum class FeedSystem { linux_feed, windows_feed };

struct FeedSwitches {
    std::mutex mutex;
    FeedMode mode = FeedMode::none;
};

std::optional<FeedMode> feed_mode_from_text(std::string_view text);
std::string_view feed_mode_text(FeedMode mode);
FeedMode feed_mode(FeedSwitches& switches);
void set_feed_mode(FeedSwitches& switches, FeedMode mode);

// The feed's routes on its (https) listener.
void add_feed_routes(httplib::Server& server, Services& services);

// GET/POST /__test/feed?mode=<mode>: switches the feed; answers the mode.
void add_feed_switch_route(httplib::Server& server, Services& services);

}  // namespace kestrune::devservice
