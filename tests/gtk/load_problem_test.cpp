#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>

#include "linux/gtk/load_problem.hpp"

namespace kestrune::gtk {
namespace {

using P = net::TransportProblem;

TEST(LoadProblem, TheConnectionErrorsWebKitPassesOn) {
    struct Case {
        const char* name;
        GQuark domain;
        int code;
        std::optional<P> problem;
    };
    const Case cases[] = {
        {"refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, P::refused},
        {"timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, P::timed_out},
        {"host unreachable", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, P::unreachable},
        {"network unreachable", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, P::unreachable},
        {"closed", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, P::closed_early},
        {"cut short", G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, P::closed_early},
        {"not connected", G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, P::closed_early},
        {"name not found", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, P::name_not_found},
        {"resolver away", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, P::name_not_found},
        {"handshake", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, P::secure_connection},
        {"not TLS", G_TLS_ERROR, G_TLS_ERROR_NOT_TLS, P::secure_connection},
        {"another I/O error", G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, std::nullopt},
        {"cancelled", G_IO_ERROR, G_IO_ERROR_CANCELLED, std::nullopt},
        {"another domain", g_quark_from_static_string("WebKitNetworkError"), 399, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(load_problem(c.domain, c.code), c.problem) << c.name;
}

}  // namespace
}  // namespace kestrune::gtk
