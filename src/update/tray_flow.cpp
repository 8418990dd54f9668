#include "update/tray_flow.hpp"

#include "app/log.hpp"
#include "net/failure_words.hpp"
#include "update/update_state.hpp"

namespace kestrune::update {

namespace {

// A put-off answer keeps an automatic run quiet for the same version for a day
// by the wall clock; a clock that now reads earlier than the answer asks again.
bool put_off(app::App& app, const std::string& version) {
    const auto choice = app.state.later_choice.get();
    if (!choice || choice->version != version) return false;
    const std::int64_t elapsed_ms = app.clock.wall_millis() - choice->answered_wall_ms;
    // The sign is tested in milliseconds because division rounds toward zero: -500 ms would become
    // 0 seconds and pass as a fresh answer. At 86,399,999 ms the version is still quiet, at
    // 86,400,000 ms it is asked about again.
    return elapsed_ms >= 0 && elapsed_ms / 1000 < later_quiet_ms / 1000;
}

std::string question_text(const platform::UpdateDescriptor& update) {
    return "Kestrune " + update.version + " is available — you have " + update.current_version + ".\n\n" +
           closes_briefly_text;
}

// Asks; any answer but "Install now" (the window button, a dialog that could
// not be shown) is "Later".
bool user_accepts(app::App& app, const platform::UpdateDescriptor& update) {
    const auto answer = app.platform.ask_dialog(update_title, question_text(update), platform::DialogKind::Info,
                                                install_now_label, later_label);
    return answer && *answer;
}

UpdateOutcome install(app::App& app, platform::UpdaterHandle& updater, const platform::UpdateDescriptor& update) {
    if (const auto installed = updater.download_and_install(update); !installed) {
        app::log_line(app, "updater: install failed (" + installed.error() + ")");
        (void)app.platform.message_dialog(
            update_failed_title,
            "Couldn't install the update: " + net::failure_words(installed.error(), update_server_words) + "\n\n" +
                keep_using_text,
            platform::DialogKind::Warning);
        return UpdateOutcome::Done;
    }
    app::log_line(app, "updater: installed " + update.version + ", restarting");
    const auto restarted = app.platform.restart();
    // Only a failed restart comes back: the new version is in place and
    // starts next time.
    app::log_line(app,
                  "updater: restart failed (" + (restarted ? std::string("it returned") : restarted.error()) + ")");
    show_update_message(app, update_title,
                        "Kestrune " + update.version + " is installed. Quit Kestrune and start it again to use it.");
    return UpdateOutcome::Done;
}

}  // namespace

void show_update_message(app::App& app, const std::string& title, const std::string& text) {
    (void)app.platform.message_dialog(title, text, platform::DialogKind::Info);
}

UpdateOutcome run_update_flow(app::App& app, bool interactive) {
    auto flag = CheckInProgress::take(app.state);
    if (!flag) {
        if (interactive) {
            app::log_line(app, "updater: a check is already running");
            show_update_message(app, update_title, already_checking_text);
        }
        return UpdateOutcome::Busy;
    }

    const std::string running = running_version_text(app);
    auto updater = app.platform.obtain_updater(running);
    if (!updater) {
        app::log_line(app, "updater: not configured (" + updater.error() + ")");
        if (interactive)
            show_update_message(app, update_title,
                                "This copy of Kestrune can't update itself (" + updater.error() + ").");
        return UpdateOutcome::Done;
    }

    const auto result = (*updater)->check();
    record_check_result(app, result);
    if (!result) {
        app::log_line(app, "updater: check failed (" + result.error() + ")");
        if (interactive)
            show_update_message(
                app, update_title,
                "Couldn't check for an update: " + net::failure_words(result.error(), update_server_words) + "\n\n" +
                    check_connection_text);
        return UpdateOutcome::CheckFailed;
    }
    const platform::CheckResult& offered = *result;
    if (!offered) {
        app::log_line(app, "updater: already current");
        if (interactive) show_update_message(app, update_title, "Kestrune " + running + " is the latest version.");
        return UpdateOutcome::Done;
    }

    const platform::UpdateDescriptor& update = *offered;
    app::log_line(app, "updater: " + update.version + " available");
    if (!interactive && put_off(app, update.version)) {
        app::log_line(app, "updater: " + update.version + " put off with Later; not asking again yet");
        return UpdateOutcome::Done;
    }
    if (!user_accepts(app, update)) {
        app::log_line(app, "updater: user chose Later");
        app.state.later_choice.set(LaterChoice{update.version, app.clock.wall_millis()});
        return UpdateOutcome::Done;
    }
    return install(app, **updater, update);
}

support::Status spawn_tray_update_check(app::App& app) {
    // The thread keeps a reference to `app`, which must outlive it. The returned Status covers
    // only starting the thread, not the run's outcome.
    return app.spawn("tray-update", [&app] { (void)run_update_flow(app, true); });
}

}  // namespace kestrune::update
