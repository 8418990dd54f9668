// Monitor descriptions shared by the window operations and the page API.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <vector>

#include "platform/geometry.hpp"
#include "support/result.hpp"

namespace kestrune::gtk {

platform::Monitor describe_monitor(GdkMonitor* monitor);
support::Result<std::vector<platform::Monitor>> list_monitors();
// The monitor whose area contains the point (physical pixels).
std::optional<platform::Monitor> monitor_containing(const std::vector<platform::Monitor>& list, double x, double y);

}  // namespace kestrune::gtk
