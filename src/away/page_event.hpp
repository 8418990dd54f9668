// Telling the pages about a time away: the DOM event "kestrune:away".
#pragma once

#include <string>

#include "app/app.hpp"
#include "away/away_records.hpp"

namespace kestrune::away {

inline constexpr const char* away_event_name = "kestrune:away";

// {"from": …, "to": …, "seconds": …, "timerStartedAt": …}, in that order.
std::string away_event_detail(const AwayQuestion& question);

// The script that fires the event in a page, only while the document is
// still the one of `origin` (the origin judged trusted).
std::string away_event_script(const std::string& origin, const std::string& detail);

// Fires the event in every window whose committed page is trusted now;
// untrusted pages get nothing.
void dispatch_away_event(app::App& app, const AwayQuestion& question);

}  // namespace kestrune::away
