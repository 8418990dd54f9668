// The update state every update flow shares: `check_in_progress` and
// `available_update`, written through `record_check_result`.
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"
#include "platform/updater.hpp"

namespace kestrune::update {

// Holds `check_in_progress` from a successful take until destroyed, so the
// flag is released on every way out of a flow.
class CheckInProgress {
public:
    // Nothing when another flow holds the flag.
    static std::optional<CheckInProgress> take(app::AppState& state);
    CheckInProgress(CheckInProgress&& other) noexcept;
    CheckInProgress& operator=(CheckInProgress&&) = delete;
    CheckInProgress(const CheckInProgress&) = delete;
    ~CheckInProgress();
    // Releases early; the destructor then does nothing.
    void release();

private:
    explicit CheckInProgress(app::AppState& state) : state_(&state) {}
    app::AppState* state_;
};

// An update sets `available_update` to its version, no update empties it, a
// failure leaves it as it was.
void record_check_result(app::App& app, const support::Result<platform::CheckResult>& result);

// The running version text, as the flows show it.
std::string running_version_text(const app::App& app);

}  // namespace kestrune::update
