#include "net/failure_words.hpp"

#include <array>
#include <utility>

namespace kestrune::net {

namespace {

// libcurl's texts (its error buffer, else curl_easy_strerror) for each
// problem, looked for in this order: a time-out while resolving is a name
// that was not found, a TLS read that ended early is a connection closed
// early, a connect that was refused is not a network that is unreachable.
constexpr std::array<std::pair<std::string_view, TransportProblem>, 23> patterns{{
    {"Could not resolve", TransportProblem::name_not_found},
    {"Couldn't resolve", TransportProblem::name_not_found},
    {"Resolving timed out", TransportProblem::name_not_found},
    {"timed out", TransportProblem::timed_out},
    {"Timeout was reached", TransportProblem::timed_out},
    {"transfer closed", TransportProblem::closed_early},
    {"end of response with", TransportProblem::closed_early},
    {"Empty reply from server", TransportProblem::closed_early},
    {"Server returned nothing", TransportProblem::closed_early},
    {"Connection reset by peer", TransportProblem::closed_early},
    {"Connection died", TransportProblem::closed_early},
    {"Recv failure", TransportProblem::closed_early},
    {"Send failure", TransportProblem::closed_early},
    {"SSL_read", TransportProblem::closed_early},
    {"SSL_write", TransportProblem::closed_early},
    {"Connection refused", TransportProblem::refused},
    {"Failed to connect", TransportProblem::unreachable},
    {"Couldn't connect to server", TransportProblem::unreachable},
    {"No route to host", TransportProblem::unreachable},
    {"Network is unreachable", TransportProblem::unreachable},
    {"SSL", TransportProblem::secure_connection},
    {"certificate", TransportProblem::secure_connection},
    {"schannel", TransportProblem::secure_connection},
}};

}  // namespace

std::optional<TransportProblem> transport_problem(std::string_view failure) {
    for (const auto& [text, problem] : patterns)
        if (failure.find(text) != std::string_view::npos) return problem;
    return std::nullopt;
}

std::string problem_words(TransportProblem problem, std::string_view server) {
    const std::string who(server);
    switch (problem) {
        case TransportProblem::closed_early: return "the connection was closed before the answer was complete";
        case TransportProblem::timed_out: return who + " took too long to answer";
        case TransportProblem::name_not_found: return "the address of " + who + " could not be found";
        case TransportProblem::refused: return who + " refused the connection";
        case TransportProblem::unreachable: return who + " could not be reached";
        case TransportProblem::secure_connection: return "the secure connection to " + who + " could not be set up";
    }
    return std::string();
}

std::string failure_words(std::string_view failure, std::string_view server) {
    if (const auto problem = transport_problem(failure)) return problem_words(*problem, server);
    return std::string(failure);
}

}  // namespace kestrune::net
