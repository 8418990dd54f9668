// The webviews' shared environment and each window's controller.
#pragma once

namespace kestrune::windows {

struct WebShell {};

}  // namespace kestrune::windows
