/*
 * Collects page render reports in a list guarded by one mutex, and hands the list out as JSON in
 * order of arrival.
 */
#include "ready_times.hpp"

#include "time_text.hpp"

namespace kestrune::devservice {

void record_ready(ReadyTimes& ready, ReadyTime time) {
    std::scoped_lock lock(ready.mutex);
    // Once 10,000 reports are held, further ones are dropped and the earliest stay, until reset
    // empties the list.
    if (ready.times.size() < 10'000) ready.times.push_back(std::move(time));
}

nlohmann::json ready_times_json(ReadyTimes& ready) {
    nlohmann::json list = nlohmann::json::array();
    std::scoped_lock lock(ready.mutex);
    for (const auto& time : ready.times) {
        list.push_back({{"monotonic", seconds_text(time.monotonic_ns)},
                        {"ns", time.monotonic_ns},
                        {"listener", time.listener},
                        {"host", time.host},
                        {"query", time.query}});
    }
    return {{"times", std::move(list)}};
}

void reset(ReadyTimes& ready) {
    std::scoped_lock lock(ready.mutex);
    ready.times.clear();
}

}  // namespace kestrune::devservice
