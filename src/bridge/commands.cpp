#include "bridge/commands.hpp"

#include <array>
#include <memory>

#include "away/prefs.hpp"
#include "bridge/trusted_page.hpp"
#include "popover/prefs.hpp"
#include "popover/window.hpp"
#include "reminders/prefs.hpp"
#include "tray/session.hpp"
#include "update/page_commands.hpp"

namespace kestrune::bridge {

namespace {

using Answer = std::expected<platform::CommandAnswer, std::string>;

struct Guard {
    const char* log_label;
    const char* refusal;
};

constexpr Guard show_popover_guard{"popover: show", "The timer can only be opened from Kestrune itself."};
constexpr Guard popover_prefs_guard{"popover: prefs", "Timer settings can only be read from Kestrune itself."};
constexpr Guard set_popover_prefs_guard{"popover: set prefs",
                                        "Timer settings can only be changed from Kestrune itself."};
constexpr Guard away_prefs_guard{"away: prefs", "Away time settings can only be read from Kestrune itself."};
constexpr Guard set_away_prefs_guard{"away: set prefs", "Away time settings can only be changed from Kestrune itself."};
constexpr Guard reminder_prefs_guard{"reminder: prefs", "Reminder settings can only be read from Kestrune itself."};
constexpr Guard set_reminder_prefs_guard{"reminder: set prefs",
                                         "Reminder settings can only be changed from Kestrune itself."};
constexpr Guard update_status_guard{"updater: status", "Updates can only be started from Kestrune itself."};
constexpr Guard check_update_guard{"updater: page check", "Updates can only be checked from Kestrune itself."};
constexpr Guard install_update_guard{"updater: install", "Updates can only be started from Kestrune itself."};

Answer null_answer(const support::Status& status) {
    if (!status) return std::unexpected(status.error());
    return platform::CommandAnswer(nullptr);
}

// Runs a guarded synchronous command and answers before returning.
template <typename Handler>
void run_guarded(app::App& app, const platform::CommandCall& call, const Guard& guard,
                 const platform::CommandResponder& respond, Handler&& handler) {
    if (auto trusted = require_trusted_page(app, call.label, guard.log_label, guard.refusal); !trusted) {
        respond(std::unexpected(trusted.error()));
        return;
    }
    respond(handler());
}

// Runs a guarded command as a task on the application's executor. The guard
// runs first, on the delivering thread, so a refused call starts no work at
// all; a call that finds the executor's queue full is answered at once.
template <typename Handler>
void run_guarded_async(app::App& app, const platform::CommandCall& call, const Guard& guard,
                       platform::CommandResponder respond, Handler handler) {
    if (auto trusted = require_trusted_page(app, call.label, guard.log_label, guard.refusal); !trusted) {
        respond(std::unexpected(trusted.error()));
        return;
    }
    // The responder is shared: a refused submit has already given the task up
    // when it answers the page.
    auto shared = std::make_shared<platform::CommandResponder>(std::move(respond));
    auto task = [shared, handler = std::move(handler)] { (*shared)(handler()); };
    if (auto queued = app.state.tasks.submit(std::move(task)); !queued)
        (*shared)(std::unexpected("The command could not be started (" + queued.error() + ")."));
}

bool dispatch_set_session(app::App& app, const platform::CommandCall& call, const platform::CommandResponder& respond) {
    const auto token = string_argument(call.args, call.name, "token");
    const auto user_id = string_argument(call.args, call.name, "userId");
    const auto company_id = string_argument(call.args, call.name, "companyId");
    for (const auto* argument : {&token, &user_id, &company_id}) {
        if (!*argument) {
            respond(std::unexpected(argument->error()));
            return true;
        }
    }
    tray::on_set_session(app, call.label, token->value_or(""), user_id->value_or(""), company_id->value_or(""));
    respond(platform::CommandAnswer(nullptr));
    return true;
}

bool dispatch_set_popover_prefs(app::App& app, const platform::CommandCall& call,
                                const platform::CommandResponder& respond) {
    const auto on_top = bool_argument(call.args, call.name, "alwaysOnTop");
    const auto shortcut = string_argument(call.args, call.name, "shortcut");
    const auto set_shortcut = bool_argument(call.args, call.name, "setShortcut");
    if (!on_top || !shortcut || !set_shortcut) {
        respond(std::unexpected(!on_top ? on_top.error() : !shortcut ? shortcut.error() : set_shortcut.error()));
        return true;
    }
    run_guarded(app, call, set_popover_prefs_guard, respond, [&] {
        return popover::set_popover_prefs_command(app, *on_top, *shortcut, set_shortcut->value_or(false));
    });
    return true;
}

}  // namespace

bool dispatch_desktop_command(app::App& app, const platform::CommandCall& call, platform::CommandResponder respond) {
    const std::string& name = call.name;
    if (name == cmd_set_session) return dispatch_set_session(app, call, respond);
    if (name == cmd_show_popover) {
        run_guarded(app, call, show_popover_guard, respond, [&] { return null_answer(popover::show_popover(app)); });
        return true;
    }
    if (name == cmd_popover_prefs) {
        run_guarded(app, call, popover_prefs_guard, respond, [&] { return popover::popover_prefs_command(app); });
        return true;
    }
    if (name == cmd_set_popover_prefs) return dispatch_set_popover_prefs(app, call, respond);
    if (name == cmd_away_prefs) {
        run_guarded(app, call, away_prefs_guard, respond, [&] { return away::away_prefs_command(app); });
        return true;
    }
    if (name == cmd_set_away_prefs) {
        run_guarded(app, call, set_away_prefs_guard, respond,
                    [&] { return away::set_away_prefs_command(app, call.args); });
        return true;
    }
    if (name == cmd_reminder_prefs) {
        run_guarded(app, call, reminder_prefs_guard, respond, [&] { return reminders::reminder_prefs_command(app); });
        return true;
    }
    if (name == cmd_set_reminder_prefs) {
        run_guarded(app, call, set_reminder_prefs_guard, respond,
                    [&] { return reminders::set_reminder_prefs_command(app, call.args); });
        return true;
    }
    if (name == cmd_update_status) {
        run_guarded(app, call, update_status_guard, respond, [&] { return update::update_status_command(app); });
        return true;
    }
    if (name == cmd_check_update) {
        run_guarded_async(app, call, check_update_guard, std::move(respond),
                          [&app] { return update::check_update_command(app); });
        return true;
    }
    if (name == cmd_install_update) {
        run_guarded_async(app, call, install_update_guard, std::move(respond),
                          [&app] { return update::install_update_command(app); });
        return true;
    }
    return false;
}

}  // namespace kestrune::bridge
