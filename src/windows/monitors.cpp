// The monitors: their whole areas in physical pixels and their scale factors.
#include <windows.h>

#include <shellscalingapi.h>

#include "support/utf16_windows.hpp"
#include "windows/dpi.hpp"
#include "windows/top_windows.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

std::optional<platform::Monitor> describe(HMONITOR monitor) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (monitor == nullptr || ::GetMonitorInfoW(monitor, &info) == FALSE) return std::nullopt;
    platform::Monitor out;
    out.name = support::wide_to_utf8(info.szDevice);
    out.position = {info.rcMonitor.left, info.rcMonitor.top};
    out.size = {static_cast<std::uint32_t>(info.rcMonitor.right - info.rcMonitor.left),
                static_cast<std::uint32_t>(info.rcMonitor.bottom - info.rcMonitor.top)};
    UINT dpi_x = base_dpi, dpi_y = base_dpi;
    if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = system_dpi();
    out.scale_factor = scale_of_dpi(dpi_x);
    return out;
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* list = reinterpret_cast<std::vector<platform::Monitor>*>(data);
    if (auto described = describe(monitor)) list->push_back(std::move(*described));
    return TRUE;
}

support::Result<std::vector<platform::Monitor>> list_monitors() {
    std::vector<platform::Monitor> list;
    if (::EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&list)) == FALSE)
        return support::fail("the monitors could not be listed (" + support::windows_error_text(::GetLastError()) +
                             ")");
    return list;
}

}  // namespace

support::Result<std::vector<platform::Monitor>> WinPlatform::monitors() {
    return invoke_on_main([] { return list_monitors(); });
}

support::Result<std::optional<platform::Monitor>> WinPlatform::primary_monitor() {
    return invoke_on_main([]() -> support::Result<std::optional<platform::Monitor>> {
        return describe(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
    });
}

support::Result<std::optional<platform::Monitor>> WinPlatform::current_monitor(const std::string& label) {
    return on_window(label, [](WindowRecord& record) -> support::Result<std::optional<platform::Monitor>> {
        return describe(::MonitorFromWindow(record.window.get(), MONITOR_DEFAULTTONEAREST));
    });
}

support::Result<std::optional<platform::Monitor>> WinPlatform::monitor_from_point(double x, double y) {
    return invoke_on_main([x, y]() -> support::Result<std::optional<platform::Monitor>> {
        const POINT point{static_cast<LONG>(x), static_cast<LONG>(y)};
        return describe(::MonitorFromPoint(point, MONITOR_DEFAULTTONULL));
    });
}

}  // namespace kestrune::windows
