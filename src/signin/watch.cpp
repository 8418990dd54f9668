#include "signin/watch.hpp"

namespace kestrune::signin {

// The sign-in watch is not built yet.
platform::Status start_signin_watch(app::App&) { return {}; }

}  // namespace kestrune::signin
