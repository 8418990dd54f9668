#include "bridge/page_retry.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "app/log.hpp"
#include "app/redact.hpp"
#include "bridge/offline_page.hpp"
#include "bridge/trusted_page.hpp"

namespace kestrune::bridge {

namespace {

constexpr std::array<std::chrono::seconds, 5> growing_delays{std::chrono::seconds{2}, std::chrono::seconds{4},
                                                             std::chrono::seconds{8}, std::chrono::seconds{16},
                                                             std::chrono::seconds{30}};

// The page a failing window tries again: the one that failed when it is the
// service's, else the window's home page.
std::string page_to_retry(app::App& app, const std::string& label, const std::string& failed_url) {
    if (classify_page_url(failed_url, app.config.service_web_host) != PageOrigin::Untrusted) return failed_url;
    for (const auto& window : app.config.shell.windows)
        if (window.label == label) return window.url;
    return failed_url;
}

std::string host_of(const std::string& url) { return page_host(url).value_or(url); }

std::int64_t whole_seconds(std::chrono::steady_clock::duration d) {
    return std::max<std::int64_t>(0, std::chrono::round<std::chrono::seconds>(d).count());
}

}  // namespace

std::string log_could_not_load(std::string_view label, std::string_view url, std::string_view error) {
    return "page: " + std::string(label) + " could not load " + std::string(url) + " (" + std::string(error) +
           "); trying again";
}

std::string log_loaded_again(std::string_view label, std::int64_t seconds) {
    return "page: " + std::string(label) + " loaded again after " + std::to_string(seconds) + " s";
}

std::chrono::seconds retry_delay(std::uint32_t failures, LoadFailureKind kind) {
    if (kind == LoadFailureKind::Tls || failures == 0 || failures > growing_delays.size()) return slowest_retry_delay;
    return growing_delays.at(failures - 1);
}

bool is_gateway_failure(int status) { return status == 502 || status == 503 || status == 504; }

std::optional<LoadFailureKind> load_failure(const platform::PageLoadOutcome& outcome) {
    switch (outcome.result) {
        case platform::PageLoadResult::Loaded:
            if (is_gateway_failure(outcome.status)) return LoadFailureKind::HttpStatus;
            return std::nullopt;
        case platform::PageLoadResult::OfflinePage:
        case platform::PageLoadResult::Cancelled: return std::nullopt;
        case platform::PageLoadResult::NetworkError: return LoadFailureKind::Network;
        case platform::PageLoadResult::TlsError: return LoadFailureKind::Tls;
        case platform::PageLoadResult::HttpError: return LoadFailureKind::HttpStatus;
    }
    return std::nullopt;
}

void on_page_load_outcome(app::App& app, const std::string& label, const platform::PageLoadOutcome& outcome) {
    const auto now = app.clock.monotonic();
    const auto kind = load_failure(outcome);

    if (!kind) {
        if (outcome.result == platform::PageLoadResult::OfflinePage) return;
        std::optional<std::int64_t> outage;
        app.state.page_retries.with([&](PageRetries& retries) {
            const auto it = retries.windows.find(label);
            if (it == retries.windows.end()) return;
            if (outcome.result == platform::PageLoadResult::Cancelled) {
                // A load that the program's own navigation replaced is old
                // news: the load on its way now decides.
                if (it->second.replaced > 0) {
                    --it->second.replaced;
                    return;
                }
                // The attempt was replaced by another navigation: the schedule goes on.
                it->second.loading = false;
                if (it->second.due <= now) it->second.due = now + retry_delay(1, it->second.kind);
                return;
            }
            outage = whole_seconds(now - it->second.since);
            retries.windows.erase(it);
        });
        app.state.page_retry_doorbell.ring();
        if (outage) app::log_line(app, log_loaded_again(label, *outage));
        return;
    }

    std::string error = outcome.error;
    if (error.empty() && outcome.status != 0) error = "HTTP " + std::to_string(outcome.status);
    bool first = false;
    std::chrono::seconds delay{};
    std::string retry_url;
    app.state.page_retries.with([&](PageRetries& retries) {
        auto [it, inserted] = retries.windows.try_emplace(label);
        PageRetry& retry = it->second;
        first = inserted;
        if (inserted) retry.since = now;
        // The latest page that failed (a sign-in callback, the settings page)
        // is the one to try again.
        retry.url = page_to_retry(app, label, outcome.url);
        retry.kind = *kind;
        retry.error = error;
        retry.loading = false;
        retry.replaced = 0;
        if (retry.failures < UINT32_MAX) ++retry.failures;
        delay = retry_delay(retry.failures, retry.kind);
        retry.due = now + delay;
        retry_url = retry.url;
    });
    app.state.page_retry_doorbell.ring();
    if (first) app::log_line(app, log_could_not_load(label, app::redact_panic_message(outcome.url), error));

    OfflinePageText text;
    text.product_name = app.config.product_name;
    text.host = host_of(retry_url);
    text.error = outcome.words.empty() ? error : outcome.words;
    text.retry_in_seconds = delay.count();
    (void)app.platform.show_offline_page(label, offline_page_html(text));
}

void retry_page_now(app::App& app, const std::string& label) {
    const auto now = app.clock.monotonic();
    bool changed = false;
    app.state.page_retries.with([&](PageRetries& retries) {
        const auto it = retries.windows.find(label);
        if (it == retries.windows.end() || it->second.loading) return;
        it->second.failures = 0;
        it->second.due = now;
        changed = true;
    });
    if (changed) app.state.page_retry_doorbell.ring();
}

void note_navigation(app::App& app, const std::string& label) {
    app.state.page_retries.with([&](PageRetries& retries) {
        const auto it = retries.windows.find(label);
        if (it == retries.windows.end()) return;
        if (it->second.loading) ++it->second.replaced;  // its cancellation will follow
        it->second.loading = true;
    });
}

void retry_pages_now(app::App& app) {
    const auto now = app.clock.monotonic();
    app.state.page_retries.with([&](PageRetries& retries) {
        for (auto& [label, retry] : retries.windows) {
            // A certificate error is tried again only at the slowest pace,
            // whatever the network does.
            if (retry.loading || retry.kind == LoadFailureKind::Tls) continue;
            retry.failures = 0;
            retry.due = now;
        }
    });
    app.state.page_retry_doorbell.ring();
}

std::optional<std::chrono::steady_clock::time_point> page_retry_tick(app::App& app) {
    const auto now = app.clock.monotonic();
    std::vector<std::pair<std::string, std::string>> due;
    std::optional<std::chrono::steady_clock::time_point> next;
    app.state.page_retries.with([&](PageRetries& retries) {
        for (auto& [label, retry] : retries.windows) {
            if (retry.loading) continue;
            if (retry.due <= now) {
                retry.loading = true;
                due.emplace_back(label, retry.url);
            } else if (!next || retry.due < *next) {
                next = retry.due;
            }
        }
    });
    for (const auto& [label, url] : due) {
        if (const auto started = app.platform.navigate(label, url); !started) {
            // No such window any more: nothing to wait for.
            app.state.page_retries.with([&label](PageRetries& retries) { retries.windows.erase(label); });
        }
    }
    return next;
}

support::Status start_page_retry(app::App& app) {
    return app.spawn("page-retry", [&app] {
        for (;;) {
            const auto next = page_retry_tick(app);
            if (next)
                app.state.page_retry_doorbell.wait_until(*next);
            else
                app.state.page_retry_doorbell.wait();
        }
    });
}

}  // namespace kestrune::bridge
