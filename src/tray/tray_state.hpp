// The tray mirror's shared record and the values it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrune::tray {

// The signed-in user's API credentials, handed over by a trusted page.
struct Session {
    std::string token;
    std::string user_id;
    std::string company_id;
    std::string api_base;
    bool operator==(const Session&) const = default;
};

// The running timer as last read from the API.
struct RunningTimer {
    std::optional<std::string> project_name;
    std::int64_t started_at = 0;    // Unix seconds, UTC
    std::int64_t base_seconds = 0;  // recorded before this run, never negative
    std::string started_at_text{};  // the start as the API gave it
    bool operator==(const RunningTimer&) const = default;
};

struct TrayState {
    std::optional<Session> session;
    std::optional<RunningTimer> running;
    std::uint64_t generation = 0;
    // The poller failed to reach the service this many times in a row that the
    // tray shows no timer (from the third failure until a poll gets any answer).
    bool unreachable = false;
    // The latest poll got no answer the tray could use (no response, or a
    // status outside 2xx other than 401): whether a timer runs is not known.
    bool poll_failed = false;
};

}  // namespace kestrune::tray
