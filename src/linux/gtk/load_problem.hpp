// What a page load's GError says of the connection, as the HTTP client's
// failures say it: the offline page tells the user in the same words.
#pragma once

#include <glib.h>

#include <optional>

#include "net/failure_words.hpp"

namespace kestrune::gtk {

// The transport problem of a failed load's error (GIO's resolver, socket and
// TLS errors, which WebKit passes on); none for any other error.
std::optional<net::TransportProblem> load_problem(GQuark domain, int code);

}  // namespace kestrune::gtk
