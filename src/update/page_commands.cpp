#include "update/page_commands.hpp"

#include "app/log.hpp"
#include "net/failure_words.hpp"
#include "update/tray_flow.hpp"
#include "update/update_state.hpp"

namespace kestrune::update {

namespace {

PageCheckAnswer failure(std::string text) {
    return PageCheckAnswer{.ok = false, .version = std::nullopt, .failure = std::move(text)};
}

// A real check for the page; logs it and records its result.
PageCheckAnswer page_check(app::App& app) {
    auto updater = app.platform.obtain_updater(running_version_text(app));
    if (!updater) {
        app::log_line(app, "updater: not configured (" + updater.error() + ")");
        return failure("This copy of Kestrune can't update itself (" + updater.error() + ").");
    }
    const auto result = (*updater)->check();
    record_check_result(app, result);
    if (!result) {
        app::log_line(app, "updater: page check failed (" + result.error() + ")");
        return failure("Couldn't reach the update server: " + net::failure_words(result.error(), reached_server_words));
    }
    const platform::CheckResult& offered = *result;
    if (!offered) {
        app::log_line(app, "updater: page check, already current");
        return PageCheckAnswer{.ok = true, .version = std::nullopt, .failure = {}};
    }
    app::log_line(app, "updater: page check, " + offered->version + " available");
    return PageCheckAnswer{.ok = true, .version = offered->version, .failure = {}};
}

// The memo's answer while it is under two minutes old (whole seconds at most 119).
std::optional<PageCheckAnswer> remembered_answer(app::App& app) {
    const auto memo = app.state.page_check_memo.get();
    if (!memo) return std::nullopt;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(app.clock.monotonic() - memo->finished);
    if (elapsed >= page_check_memo_span) return std::nullopt;
    if (memo->answer.ok) return memo->answer;
    return failure(memo->answer.failure + memo_failure_suffix);
}

}  // namespace

platform::CommandAnswer update_status(app::App& app) {
    platform::CommandAnswer status = platform::CommandAnswer::object();
    status["current"] = running_version_text(app);
    const auto available = app.state.available_update.get();
    status["available"] = available ? platform::CommandAnswer(*available) : platform::CommandAnswer(nullptr);
    return status;
}

support::Result<platform::CommandAnswer> update_status_command(app::App& app) { return update_status(app); }

support::Result<platform::CommandAnswer> check_update_command(app::App& app) {
    std::optional<PageCheckAnswer> answer = remembered_answer(app);
    if (!answer) {
        if (auto flag = CheckInProgress::take(app.state)) {
            answer = page_check(app);
            flag->release();
            app.state.page_check_memo.set(PageCheckMemo{app.clock.monotonic(), *answer});
        } else {
            answer = failure(page_check_busy);
        }
    }
    // A failure never hides an update that is already known.
    if (!answer->ok && !app.state.available_update.get()) return support::fail(answer->failure);
    return update_status_command(app);
}

support::Result<platform::CommandAnswer> install_update_command(app::App& app) {
    auto flag = CheckInProgress::take(app.state);
    if (!flag) return support::fail(already_checking_text);
    const std::string running = running_version_text(app);
    auto updater = app.platform.obtain_updater(running);
    if (!updater) {
        app::log_line(app, "updater: not configured (" + updater.error() + ")");
        return support::fail("This copy of Kestrune can't update itself (" + updater.error() + ").");
    }
    const auto result = (*updater)->check();
    if (!result) {
        record_check_result(app, result);
        app::log_line(app, "updater: button check failed (" + result.error() + ")");
        return support::fail("Couldn't reach the update server: " +
                             net::failure_words(result.error(), reached_server_words));
    }
    const platform::CheckResult& offered = *result;
    if (!offered) {
        record_check_result(app, result);
        app::log_line(app, "updater: button pressed, already current");
        return support::fail("Kestrune " + running + " is already the latest version.");
    }
    const platform::UpdateDescriptor& update = *offered;
    app::log_line(app, "updater: installing " + update.version + " from the update button");
    if (const auto installed = (*updater)->download_and_install(update); !installed) {
        app::log_line(app, "updater: button install failed (" + installed.error() + ")");
        return support::fail("Couldn't install the update: " +
                             net::failure_words(installed.error(), update_server_words));
    }
    app::log_line(app, "updater: installed " + update.version + ", restarting");
    const auto restarted = app.platform.restart();
    app::log_line(app,
                  "updater: restart failed (" + (restarted ? std::string("it returned") : restarted.error()) + ")");
    return support::fail("Kestrune " + update.version + " is installed, but Kestrune could not start again (" +
                         (restarted ? std::string("it returned") : restarted.error()) +
                         "). Quit Kestrune and start it again to use it.");
}

}  // namespace kestrune::update
