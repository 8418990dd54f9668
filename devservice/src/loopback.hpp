// The dev service binds loopback addresses only.
#pragma once

#include <string_view>

namespace kestrune::devservice {

// True for an IPv4 address in 127.0.0.0/8, for ::1 and for "localhost".
bool is_loopback_address(std::string_view host);

}  // namespace kestrune::devservice
