// The one question about a time away, asked on a thread of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "app/app.hpp"
#include "away/away_records.hpp"

namespace kestrune::away {

inline constexpr const char* question_title = "Kestrune";
inline constexpr const char* keep_label = "Keep the time";
inline constexpr const char* stop_label = "Stop the timer";

inline constexpr const char* log_asking_prefix = "away: back after ";
inline constexpr const char* log_asking_suffix = " min with a timer running; asking";
inline constexpr const char* log_stopped_meanwhile = "away: no question, the timer stopped meanwhile";
inline constexpr const char* log_kept = "away: kept";
inline constexpr const char* log_stopped = "away: stopped the timer";
inline constexpr const char* log_not_stopped = "away: not stopped, the timer changed meanwhile";

// How long the question waits for the early poll before it trusts the tray state as it is.
inline constexpr std::chrono::seconds poll_answer_wait{10};

// "You were away from 10:02 to 10:25 (23 min) while “Acme Website” was
// running." in local time; "while the timer was running." without a project.
std::string question_text(const AwayQuestion& question);

// "23 min", "1 h 5 min", "2 h".
std::string duration_text(std::int64_t seconds);

// Takes the question slot for a time away and starts the question's thread,
// after asking the poller for a poll. False when a question was already
// open (its "to" then moves on to this one's and the pages hear of it).
bool open_away_question(app::App& app, const AwayQuestion& question);

// The question's thread: waits for a poll answered after `answers_before`
// (at most poll_answer_wait), then asks_away_question.
void run_away_question(app::App& app, std::uint64_t answers_before);

// Asks, if the same timer still runs: tells the pages, shows the dialog and
// does what the answer says; frees the slot.
void ask_away_question(app::App& app);

}  // namespace kestrune::away
