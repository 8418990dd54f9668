// The main window's zoom on WebView2: the factor the controller is given,
// and the keys that become the application's zoom menu events.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "support/result.hpp"

namespace kestrune::windows {

// The runtime takes zoom factors from 25 % to 500 %.
inline constexpr double webview_zoom_min = 0.25;
inline constexpr double webview_zoom_max = 5.0;

// The factor for ICoreWebView2Controller::put_ZoomFactor: a positive, finite
// factor, held to what the runtime takes; anything else fails with a text.
support::Result<double> webview_zoom_factor(double factor);

// Ctrl with plus (= on the main keys, + on the keypad), minus or 0 (also on
// the keypad) → "zoom-in", "zoom-out", "zoom-actual"; none for any other key
// or with Alt held (AltGr is Ctrl+Alt). Shift is allowed: plus is Shift+= on
// many layouts.
std::optional<std::string> zoom_menu_id(UINT virtual_key, bool ctrl, bool alt);

}  // namespace kestrune::windows
