// Texts of freedesktop desktop entries (the deep-link handler entry and the
// launch-at-login entry).
#pragma once

#include <string>
#include <string_view>

namespace kestrune::support {

// One argument of an Exec key, quoted where the desktop-entry rules require:
// an argument with a reserved character is put in double quotes with '"', '`',
// '$' and '\' escaped by a backslash; '%' is doubled so it is no field code.
// The string-value escaping of the key file (done by the key-file writer)
// comes on top of this.
std::string desktop_exec_argument(std::string_view argument);

}  // namespace kestrune::support
