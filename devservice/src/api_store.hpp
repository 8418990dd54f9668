// The dev service's accounts, sessions and timers, in memory only.
#pragma once

#include <chrono>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::devservice {

using WallTime = std::chrono::system_clock::time_point;

struct Account {
    std::string user_id;
    std::string company_id;
    std::string email;
};

struct SignedIn {
    std::string token;
    Account account;
};

struct RunningTimerRecord {
    std::string id;
    WallTime started_at;
    // Absent: a timer without a project.
    std::optional<std::string> project_name;
    // Hours already recorded on the entry before this run.
    double hours = 0;
};

struct TimeEntry {
    std::string id;
    std::optional<std::string> project_name;
    WallTime started_at;
    WallTime stopped_at;
    double hours = 0;
};

struct ApiStore {
    std::mutex mutex;
    std::map<std::string, Account, std::less<>> sessions;                // token → account
    std::map<std::string, RunningTimerRecord, std::less<>> running;      // user id → timer
    std::map<std::string, std::vector<TimeEntry>, std::less<>> entries;  // user id → finished, oldest first
    std::map<std::string, Account, std::less<>> sign_in_codes;           // one-time code → account
};

inline constexpr const char* timer_already_running_text = "A timer is already running.";

// The account of an email address: the same address always gets the same ids.
std::expected<Account, std::string> account_for_email(std::string_view email);

SignedIn sign_in(ApiStore& store, const Account& account);
std::optional<Account> account_for_token(ApiStore& store, std::string_view token);
void sign_out(ApiStore& store, std::string_view token);

std::optional<RunningTimerRecord> running_timer(ApiStore& store, std::string_view user_id);
std::expected<RunningTimerRecord, std::string> start_timer(ApiStore& store, std::string_view user_id,
                                                           std::optional<std::string> project_name, double hours,
                                                           WallTime now);
// The finished entry, or nothing when no timer was running.
std::optional<TimeEntry> stop_timer(ApiStore& store, std::string_view user_id, WallTime now);
std::vector<TimeEntry> time_entries(ApiStore& store, std::string_view user_id);

// A one-time code that the callback page exchanges for a session.
std::string issue_sign_in_code(ApiStore& store, const Account& account);
std::optional<SignedIn> exchange_sign_in_code(ApiStore& store, std::string_view code);

void reset(ApiStore& store);

}  // namespace kestrune::devservice
