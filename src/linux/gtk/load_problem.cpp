#include "linux/gtk/load_problem.hpp"

#include <gio/gio.h>

namespace kestrune::gtk {

std::optional<net::TransportProblem> load_problem(GQuark domain, int code) {
    using P = net::TransportProblem;
    if (domain == G_RESOLVER_ERROR) return P::name_not_found;
    if (domain == G_TLS_ERROR) return P::secure_connection;
    if (domain != G_IO_ERROR) return std::nullopt;
    switch (code) {
        case G_IO_ERROR_CONNECTION_REFUSED: return P::refused;
        case G_IO_ERROR_TIMED_OUT: return P::timed_out;
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE: return P::unreachable;
        case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE
        case G_IO_ERROR_PARTIAL_INPUT:
        case G_IO_ERROR_NOT_CONNECTED: return P::closed_early;
        default: return std::nullopt;
    }
}

}  // namespace kestrune::gtk
