#include "away/question.hpp"

#include <ctime>
#include <optional>

#include "app/log.hpp"
#include "away/page_event.hpp"
#include "support/libc.hpp"
#include "tray/poller.hpp"
#include "tray/stop.hpp"

namespace kestrune::away {

namespace {

// "HH:MM" of a wall-clock instant in the local time zone.
std::string local_hh_mm(std::int64_t ms) {
    const auto seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
    const auto local = support::local_time(seconds);
    if (!local) return "--:--";
    char text[8];
    if (std::strftime(text, sizeof text, "%H:%M", &*local) == 0) return "--:--";
    return text;
}

std::int64_t away_seconds(const AwayQuestion& question) {
    return question.to_ms > question.from_ms ? (question.to_ms - question.from_ms) / 1000 : 0;
}

// The running timer is the one the question is about.
bool same_timer_running(app::App& app, const AwayQuestion& question) {
    return app.state.tray_state.with(
        [&](const tray::TrayState& s) { return s.running && s.running->started_at == question.timer_started_at; });
}

}  // namespace

std::string duration_text(std::int64_t seconds) {
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60) return std::to_string(minutes) + " min";
    const std::string hours = std::to_string(minutes / 60) + " h";
    return minutes % 60 == 0 ? hours : hours + " " + std::to_string(minutes % 60) + " min";
}

std::string question_text(const AwayQuestion& question) {
    std::string text = "You were away from " + local_hh_mm(question.from_ms) + " to " + local_hh_mm(question.to_ms) +
                       " (" + duration_text(away_seconds(question)) + ") while ";
    if (question.project_name && !question.project_name->empty())
        text += "\u201c" + *question.project_name + "\u201d";
    else
        text += "the timer";
    return text + " was running.";
}

bool open_away_question(app::App& app, const AwayQuestion& question) {
    // One question at a time: an open one takes this time away as its own.
    std::optional<AwayQuestion> extended;
    const bool taken = app.state.away_question.with([&](std::optional<AwayQuestion>& open) {
        if (open) {
            if (question.to_ms > open->to_ms) open->to_ms = question.to_ms;
            if (open->asked) extended = open;
            return false;
        }
        open = question;
        return true;
    });
    if (!taken) {
        if (extended) dispatch_away_event(app, *extended);
        return false;
    }
    const std::uint64_t answers_before = app.state.poll_answers.load(std::memory_order_acquire);
    tray::ask_for_poll(app);
    if (const auto started =
            app.spawn("away-question", [&app, answers_before] { run_away_question(app, answers_before); });
        !started) {
        app::log_line(app, "away: the question could not be asked (" + started.error() + ")");
        app.state.away_question.set(std::nullopt);
    }
    return true;
}

void run_away_question(app::App& app, std::uint64_t answers_before) {
    const auto deadline = std::chrono::steady_clock::now() + poll_answer_wait;
    while (app.state.poll_answers.load(std::memory_order_acquire) == answers_before &&
           std::chrono::steady_clock::now() < deadline)
        app.state.poll_answer_doorbell.wait_until(deadline);
    ask_away_question(app);
}

void ask_away_question(app::App& app) {
    const auto running = app.state.tray_state.with([](const tray::TrayState& s) { return s.running; });
    // Marks the question asked, with the project as the poller sees it now.
    enum class Found { None, Stopped, Same };
    AwayQuestion question;
    const Found found = app.state.away_question.with([&](std::optional<AwayQuestion>& open) {
        if (!open) return Found::None;
        if (!running || running->started_at != open->timer_started_at) {
            open.reset();
            return Found::Stopped;
        }
        open->asked = true;
        open->project_name = running->project_name;
        open->timer_started_at_text = running->started_at_text;
        question = *open;
        return Found::Same;
    });
    if (found == Found::None) return;
    if (found == Found::Stopped) {
        app::log_line(app, log_stopped_meanwhile);
        return;
    }

    app::log_line(app, log_asking_prefix + std::to_string(away_seconds(question) / 60) + log_asking_suffix);
    dispatch_away_event(app, question);
    // "Keep the time" is the default: a stray Enter as the question comes up never stops the timer.
    const auto answer =
        app.platform.ask_dialog(platform::DialogText{.title = question_title, .text = question_text(question)},
                                platform::QuestionButtons{stop_label, keep_label, platform::DialogDefault::No});
    const auto answered = app.state.away_question.with([](std::optional<AwayQuestion>& open) {
        auto last = open;
        open.reset();
        return last;
    });

    // Closed by its window button, or no dialog could show: the timer runs on.
    if (!answer || !*answer) {
        app::log_line(app, log_kept);
        return;
    }
    if (!answered || !same_timer_running(app, *answered)) {
        app::log_line(app, log_not_stopped);
        return;
    }
    app::log_line(app, log_stopped);
    (void)tray::request_tray_stop(app);
}

}  // namespace kestrune::away
