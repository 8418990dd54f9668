// The options the shared WebView2 environment is created with (the SDK
// brings no implementation): the browser arguments, and the offline page's
// own scheme, registered so that the shell can answer its requests and the
// windows can navigate to it.
#pragma once

#include <WebView2.h>

#include <string>

#include "windows/handles.hpp"

namespace kestrune::windows {

// `browser_arguments` as the runtime's additional browser arguments (the
// loader reads the same value from the environment variable as well).
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const std::wstring& browser_arguments);

}  // namespace kestrune::windows
