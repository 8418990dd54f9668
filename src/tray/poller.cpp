#include "tray/poller.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/log.hpp"
#include "net/reason_phrase.hpp"
#include "support/thread.hpp"
#include "tray/api.hpp"
#include "tray/running_timer.hpp"

namespace kestrune::tray {

namespace {

// Counts one more failure; logs when this one is the third in a row.
void count_failure(app::App& app, PollerState& state, const std::string& reason) {
    if (state.failures < std::numeric_limits<std::uint32_t>::max()) ++state.failures;
    if (state.failures == poll_failure_threshold) app::log_line(app, log_poll_failing + reason + ")");
}

std::optional<RunningTimer> timer_from_body(const std::string& body) {
    const auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return std::nullopt;
    return parse_running_timer(json);
}

}  // namespace

bool apply_poll_result(TrayState& state, std::uint64_t generation, const PollResult& result) {
    // Any answer, even a 401 or a body that does not parse, ends an outage.
    state.unreachable = result.failing;
    state.poll_failed = result.kind == PollResult::Kind::failure;
    if (state.generation != generation) return false;  // the session changed while the request was out
    switch (result.kind) {
        case PollResult::Kind::rejected:
            state.session.reset();
            state.running.reset();
            ++state.generation;
            return true;
        case PollResult::Kind::answered: state.running = result.timer; break;
        case PollResult::Kind::failure: break;
    }
    if (result.failing) state.running.reset();
    return true;
}

bool poll_tick(app::App& app, PollerState& state, net::HttpClient& client) {
    const bool asked = app.state.poll_now.exchange(false, std::memory_order_acq_rel);
    const auto now = app.clock.monotonic();
    if (!asked && now < state.due) return false;
    state.due = now + poll_interval;  // moves on even when there is nothing to poll

    std::optional<Session> session;
    std::uint64_t generation = 0;
    app.state.tray_state.with([&](const TrayState& s) {
        session = s.session;
        generation = s.generation;
    });
    if (!session) return false;

    const auto answer = client.get(running_timer_url(*session), auth_headers(*session));
    PollResult result;
    if (!answer) {
        count_failure(app, state, answer.error());
    } else if (answer->status == 401) {
        state.failures = 0;
        result.kind = PollResult::Kind::rejected;
    } else if (answer->status < 200 || answer->status > 299) {
        count_failure(app, state, net::status_text(answer->status));
    } else {
        if (state.failures != 0) {
            app::log_line(app, log_poll_recovered + std::to_string(state.failures));
            state.failures = 0;
        }
        result.kind = PollResult::Kind::answered;
        result.timer = timer_from_body(answer->body);
    }
    result.failing = state.failures >= poll_failure_threshold;

    // The away watch is woken only when the running timer changes, and the
    // reminders also when polls start or stop failing, so that polls that
    // change nothing never wake them.
    bool timer_changed = false;
    bool failing_changed = false;
    const bool applied = app.state.tray_state.with([&](TrayState& s) {
        const auto before = s.running;
        const bool failed_before = s.poll_failed;
        const bool done = apply_poll_result(s, generation, result);
        timer_changed = s.running != before;
        failing_changed = s.poll_failed != failed_before;
        return done;
    });
    app.state.display_doorbell.ring();
    if (timer_changed) app.state.away_doorbell.ring();
    if (timer_changed || failing_changed) app.state.reminder_doorbell.ring();
    if (applied && result.kind == PollResult::Kind::rejected) app::log_line(app, log_session_rejected);
    app.state.poll_answers.fetch_add(1, std::memory_order_acq_rel);
    app.state.poll_answer_doorbell.ring();
    return true;
}

void ask_for_poll(app::App& app) {
    app.state.poll_now.store(true, std::memory_order_release);
    app.state.poller_doorbell.ring();
}

void ask_for_early_poll(app::App& app) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(app.clock.monotonic().time_since_epoch()).count();
    std::int64_t last = app.state.last_early_poll_ms.load(std::memory_order_acquire);
    do {
        if (last != std::numeric_limits<std::int64_t>::min() &&
            now - last < std::chrono::milliseconds(early_poll_spacing).count())
            return;
    } while (!app.state.last_early_poll_ms.compare_exchange_weak(last, now, std::memory_order_acq_rel));
    ask_for_poll(app);
}

support::Status start_poller(app::App& app) {
    return app.spawn("tray-poller", [&app] {
        auto client = net::make_http_client(api_client_options(app, poll_timeout));
        if (!client) {
            app::log_line(app, log_no_http_client + client.error() + ")");
            return;
        }
        PollerState state{.failures = 0, .due = app.clock.monotonic()};
        for (;;) {
            (void)poll_tick(app, state, **client);
            // Until the next poll is due, or one is asked for.
            app.state.poller_doorbell.wait_until(state.due);
        }
    });
}

}  // namespace kestrune::tray
