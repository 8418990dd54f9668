// When pages reported that they had rendered (GET /ready), on CLOCK_MONOTONIC,
// so that benchmarks can compare it with the moment they started the program.
#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrune::devservice {

struct ReadyTime {
    std::int64_t monotonic_ns = 0;
    std::string listener;
    std::string host;
    std::string query;
};

struct ReadyTimes {
    std::mutex mutex;
    std::vector<ReadyTime> times;
};

void record_ready(ReadyTimes& ready, ReadyTime time);

// {"times": [{"monotonic": "S.NNNNNNNNN", "ns": N, "listener": ..., "host": ..., "query": ...}]}
nlohmann::json ready_times_json(ReadyTimes& ready);

void reset(ReadyTimes& ready);

}  // namespace kestrune::devservice
