// The webviews' shared WebView2 environment and each window's controller,
// or, where the runtime is missing, each window's native answer instead
// (main thread only).
#pragma once

#include <WebView2.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/crash_reloads.hpp"
#include "windows/handles.hpp"

namespace kestrune::windows {

class WinPlatform;

// One window's webview.
struct WebView {
    WinPlatform* platform = nullptr;
    std::string label;
    HWND top = nullptr;  // the top-level window it fills
    UniqueWindow host;   // our child window over the top window's client area
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> view;
    bool creating = false;   // its controller is asked for and not yet there
    bool zoom_keys = false;  // Ctrl with plus, minus and 0 become the zoom menu events
    bool dark = false;       // the window's theme is dark: so is the answer's background
    // Asked for before the controller was there.
    std::string pending_url;
    std::optional<double> pending_zoom;
    // Counts the documents the view has shown: an answer owed to a page that
    // has gone is not given to the next one.
    std::uint64_t document = 0;
    bool loading = false;  // a navigation of the top document is under way
    support::CrashReloads crash_reloads;
    bool left_alone = false;   // its web process ended too often: not loaded again
    std::string offline_html;  // served at kestrune-offline://<label>/ while the window has one
    // The answer where the runtime is missing.
    UniqueWindow notice;
    UniqueWindow download_button;
};

struct WebShell {
    enum class Runtime { NotStarted, Starting, Ready, Missing };
    Runtime runtime = Runtime::NotStarted;
    ComPtr<ICoreWebView2Environment> environment;
    UniqueBitmap notice_font;  // the system's message font, for the missing-runtime answer
    UniqueBitmap dark_brush;   // the dark windows' background behind it
    std::map<std::string, std::unique_ptr<WebView>> views;
};

// How long the environment may take to come before the runtime counts as missing.
inline constexpr std::chrono::seconds web_environment_timeout{30};

}  // namespace kestrune::windows
