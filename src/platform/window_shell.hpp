// The window shell: windows with one webview each, addressed by label.
//
// Every operation may be called from any thread; the backend carries it out
// on the main thread (inline when already there). Operations on a label with
// no window fail with a text.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.hpp"
#include "support/result.hpp"

namespace kestrune::platform {

// Hidden: the window was hidden (by the program or the user), not minimized.
enum class WindowEventKind { CloseRequested, Moved, Resized, Focused, Unfocused, Hidden, Destroyed };

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::CloseRequested;
    PhysicalPosition position;  // Moved
    PhysicalSize size;          // Resized
};

// What a window-event handler tells the shell; only a close request can be cancelled.
enum class WindowEventReply { Proceed, CancelClose };

using WindowEventHandler = std::function<WindowEventReply(const WindowEvent&)>;

class WindowShell {
public:
    virtual ~WindowShell() = default;

    virtual bool has_window(const std::string& label) = 0;
    virtual std::vector<std::string> window_labels() = 0;

    // webview
    // The URL of the document the webview shows, from a copy the backend
    // keeps: no work on the main thread (the page watch reads it). Fails
    // when there is no such window or no page yet.
    virtual support::Result<std::string> webview_url(const std::string& label) = 0;
    // Whether a new document is on its way in the webview (a load that has not
    // committed yet, whoever started it), from the same copy as webview_url.
    // Fails when there is no such window.
    virtual support::Result<bool> webview_loading(const std::string& label) = 0;
    // Blocks the calling worker thread until the URL copies that webview_url
    // answers from may have changed since `seen` (a count the backend raises
    // at every change, 0 before the first), or until `timeout` has passed
    // (none: no limit). Returns the count at return. Lets a loop that watches
    // pages sleep while nothing happens. Never called on the main thread.
    virtual std::uint64_t wait_url_change(std::uint64_t seen, std::optional<std::chrono::milliseconds> timeout) = 0;
    virtual support::Status navigate(const std::string& label, const std::string& url) = 0;
    virtual support::Status eval_script(const std::string& label, const std::string& script) = 0;
    // Shows the program's own offline page in the window: `html`, served from
    // the offline page's origin ("kestrune-offline://<label>/", see
    // page_loads.hpp), never the service's. The page's "/retry" asks for the
    // window's page again (Hooks::offline_retry).
    virtual support::Status show_offline_page(const std::string& label, const std::string& html) = 0;
    virtual support::Status set_zoom(const std::string& label, double factor) = 0;

    // window state and actions
    virtual support::Status show(const std::string& label) = 0;
    virtual support::Status hide(const std::string& label) = 0;
    virtual support::Status focus(const std::string& label) = 0;
    virtual support::Status minimize(const std::string& label) = 0;
    virtual support::Status unminimize(const std::string& label) = 0;
    virtual support::Result<bool> is_visible(const std::string& label) = 0;
    virtual support::Result<bool> is_minimized(const std::string& label) = 0;
    virtual support::Status set_always_on_top(const std::string& label, bool on_top) = 0;

    // geometry, physical pixels
    virtual support::Result<PhysicalPosition> outer_position(const std::string& label) = 0;
    virtual support::Result<PhysicalSize> outer_size(const std::string& label) = 0;
    virtual support::Status set_position(const std::string& label, PhysicalPosition position) = 0;
    virtual support::Status set_size(const std::string& label, PhysicalSize size) = 0;

    // monitors
    virtual support::Result<std::vector<Monitor>> monitors() = 0;
    virtual support::Result<std::optional<Monitor>> primary_monitor() = 0;
    virtual support::Result<std::optional<Monitor>> current_monitor(const std::string& label) = 0;
    virtual support::Result<std::optional<Monitor>> monitor_from_point(double x, double y) = 0;

    // Replaces the window's event handler (one per window).
    virtual support::Status on_window_event(const std::string& label, WindowEventHandler handler) = 0;

    // Application-wide dark theme for every window and its menus.
    virtual support::Status set_dark_theme() = 0;
};

}  // namespace kestrune::platform
