#include "tray/session.hpp"

#include <algorithm>

#include "app/log.hpp"
#include "bridge/trusted_page.hpp"
#include "tray/poller.hpp"

namespace kestrune::tray {

bool valid_token(std::string_view token) {
    return !token.empty() && token.size() <= max_token_length &&
           std::ranges::all_of(token, [](char c) { return c >= '\x21' && c <= '\x7e'; });
}

bool valid_user_id(std::string_view user_id) {
    const auto allowed = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
    };
    return user_id.size() == user_id_length && std::ranges::all_of(user_id, allowed);
}

void on_set_session(app::App& app, const std::string& label, const std::string& token, const std::string& user_id,
                    const std::string& company_id) {
    const auto url = app.platform.webview_url(label);
    if (!url) {
        app::log_line(app, log_push_without_url);
        return;
    }

    std::string api_base;
    switch (bridge::classify_page_url(*url, app.config.service_web_host)) {
        case bridge::PageOrigin::LoopbackDevelopment: api_base = app.config.development_api_base; break;
        case bridge::PageOrigin::Service: api_base = app.config.production_api_base; break;
        case bridge::PageOrigin::Untrusted:
            app::log_line(app, log_push_refused + bridge::page_host(*url).value_or(log_no_host));
            return;
    }

    // Signed-out pages push at every load: clearing a session that was
    // never there is done as well, but is no news for the log.
    enum class Outcome { Cleared, StillClear, Accepted, Unchanged };
    const Outcome outcome = app.state.tray_state.with([&](TrayState& state) {
        if (!valid_token(token) || !valid_user_id(user_id)) {
            const bool had_session = state.session.has_value();
            state.session.reset();
            state.running.reset();
            ++state.generation;
            return had_session ? Outcome::Cleared : Outcome::StillClear;
        }
        const auto& current = state.session;
        if (current && current->token == token && current->user_id == user_id && current->company_id == company_id)
            return Outcome::Unchanged;  // the API base is not compared
        state.session = Session{token, user_id, company_id, std::move(api_base)};
        state.running.reset();
        ++state.generation;
        return Outcome::Accepted;
    });

    if (outcome != Outcome::Unchanged) {
        app.state.display_doorbell.ring();
        app.state.away_doorbell.ring();  // no running timer now: the away watch stops
        app.state.reminder_doorbell.ring();
    }
    switch (outcome) {
        case Outcome::Cleared: app::log_line(app, log_session_cleared); break;
        case Outcome::Accepted:
            ask_for_poll(app);
            app::log_line(app, log_session_accepted + user_id);
            break;
        case Outcome::StillClear:
        case Outcome::Unchanged: break;
    }
}

}  // namespace kestrune::tray
