/*
 * Keeps sessions, running timers, finished entries and sign-in codes in maps guarded by one mutex.
 * The functions that take the store lock it themselves and hand back copies, so callers never hold
 * a reference into a map. The mutex is not recursive: code that holds it must not call another of
 * these functions.
 */
#include "api_store.hpp"

#include "ids.hpp"

namespace kestrune::devservice {

std::expected<Account, std::string> account_for_email(std::string_view email) {
    const auto at = email.find('@');
    // Refuses an empty side of the first '@': "a@" fails because at + 1 equals the size, "@b"
    // because at is 0.
    if (email.empty() || email.size() > 254 || at == std::string_view::npos || at == 0 || at + 1 == email.size()) {
        return std::unexpected("Enter an email address.");
    }
    Account account;
    account.email = std::string(email);
    account.user_id = name_uuid("user", email);
    account.company_id = name_uuid("company", email.substr(at + 1));
    return account;
}

SignedIn sign_in(ApiStore& store, const Account& account) {
    SignedIn signed_in{random_token(), account};
    std::scoped_lock lock(store.mutex);
    // Each sign-in adds a session under its new token; earlier sessions of the account stay valid.
    store.sessions[signed_in.token] = account;
    return signed_in;
}

std::optional<Account> account_for_token(ApiStore& store, std::string_view token) {
    std::scoped_lock lock(store.mutex);
    const auto found = store.sessions.find(token);
    if (found == store.sessions.end()) return std::nullopt;
    return found->second;
}

void sign_out(ApiStore& store, std::string_view token) {
    std::scoped_lock lock(store.mutex);
    if (const auto found = store.sessions.find(token); found != store.sessions.end()) store.sessions.erase(found);
}

std::optional<RunningTimerRecord> running_timer(ApiStore& store, std::string_view user_id) {
    std::scoped_lock lock(store.mutex);
    const auto found = store.running.find(user_id);
    if (found == store.running.end()) return std::nullopt;
    return found->second;
}

std::expected<RunningTimerRecord, std::string> start_timer(ApiStore& store, std::string_view user_id,
                                                           std::optional<std::string> project_name, double hours,
                                                           WallTime now) {
    RunningTimerRecord timer{random_uuid(), now, std::move(project_name), hours < 0 ? 0 : hours};
    std::scoped_lock lock(store.mutex);
    // The test and the insert share one lock, so of two simultaneous starts for a user only one
    // succeeds.
    if (store.running.contains(user_id)) return std::unexpected(timer_already_running_text);
    store.running.emplace(std::string(user_id), timer);
    return timer;
}

std::optional<TimeEntry> stop_timer(ApiStore& store, std::string_view user_id, WallTime now) {
    std::scoped_lock lock(store.mutex);
    const auto found = store.running.find(user_id);
    if (found == store.running.end()) return std::nullopt;
    // Copied because the erase below destroys the record that found points to.
    const RunningTimerRecord timer = found->second;
    store.running.erase(found);
    // A clock that stands before the start counts as zero, not as negative time. A run of 1800
    // seconds gives 0.5, so a timer that carried 1.5 hours ends as an entry of 2.0.
    const double run_hours =
        std::chrono::duration<double>(now > timer.started_at ? now - timer.started_at : WallTime::duration{}).count() /
        3600.0;
    TimeEntry entry{timer.id, timer.project_name, timer.started_at, now, timer.hours + run_hours};
    auto& list = store.entries[std::string(user_id)];
    list.push_back(entry);
    // One entry is added per stop, so dropping the oldest one is enough to keep the list at 100.
    if (list.size() > 100) list.erase(list.begin());
    return entry;
}

std::vector<TimeEntry> time_entries(ApiStore& store, std::string_view user_id) {
    std::scoped_lock lock(store.mutex);
    const auto found = store.entries.find(user_id);
    if (found == store.entries.end()) return {};
    return found->second;
}

std::string issue_sign_in_code(ApiStore& store, const Account& account) {
    std::string code = random_token().substr(0, 32);
    std::scoped_lock lock(store.mutex);
    store.sign_in_codes[code] = account;
    return code;
}

std::optional<SignedIn> exchange_sign_in_code(ApiStore& store, std::string_view code) {
    Account account;
    {
        // Finding and erasing under one lock lets a code serve once. The block ends before
        // sign_in, which locks the same mutex and would otherwise deadlock.
        std::scoped_lock lock(store.mutex);
        const auto found = store.sign_in_codes.find(code);
        if (found == store.sign_in_codes.end()) return std::nullopt;
        account = found->second;
        store.sign_in_codes.erase(found);
    }
    return sign_in(store, account);
}

void reset(ApiStore& store) {
    std::scoped_lock lock(store.mutex);
    store.sessions.clear();
    store.running.clear();
    store.entries.clear();
    store.sign_in_codes.clear();
}

}  // namespace kestrune::devservice
