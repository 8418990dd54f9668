// The HTTP client's transport failures in words a user understands. The
// client's own text stays the failure, for the log; what a dialog or a page
// shows of it goes through failure_words.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::net {

enum class TransportProblem {
    closed_early,       // the connection ended before the whole answer had come
    timed_out,          // no (whole) answer within the time-out
    name_not_found,     // the host name did not resolve
    refused,            // nothing took the connection at that address
    unreachable,        // no way to the address (no route, no network)
    secure_connection,  // the TLS handshake failed or the certificate was not accepted
};

// The problem a failure of the HTTP client names (libcurl's texts, as the
// client and the updater's downloads give them); none for any other failure
// (a refused request, a body over its limit, a proxy lookup...).
std::optional<TransportProblem> transport_problem(std::string_view failure);

// The problem as a phrase for a sentence, naming who did not answer:
// "the service took too long to answer".
std::string problem_words(TransportProblem problem, std::string_view server);

// The failure in the user's words when it is one of the problems above, else
// the failure as it is.
std::string failure_words(std::string_view failure, std::string_view server);

}  // namespace kestrune::net
