/*
 * Guards update runs with one atomic flag, owned by a movable CheckInProgress, and keeps the last
 * known available version.
 */
#include "update/update_state.hpp"

namespace kestrune::update {

std::optional<CheckInProgress> CheckInProgress::take(app::AppState& state) {
    // Setting and testing in one atomic step lets only one of two simultaneous callers win.
    if (state.check_in_progress.exchange(true)) return std::nullopt;
    return CheckInProgress(state);
}

// The source is emptied so that its destructor does not clear the flag while the new owner still
// holds it.
CheckInProgress::CheckInProgress(CheckInProgress&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }

CheckInProgress::~CheckInProgress() { release(); }

void CheckInProgress::release() {
    if (state_ != nullptr) state_->check_in_progress.store(false);
    state_ = nullptr;
}

void record_check_result(app::App& app, const support::Result<platform::CheckResult>& result) {
    if (!result) return;
    const platform::CheckResult& offered = *result;
    app.state.available_update.set(offered ? std::optional<std::string>(offered->version) : std::nullopt);
}

std::string running_version_text(const app::App& app) { return app.config.version; }

}  // namespace kestrune::update
