// The away source of the window shell: a watch on the main thread while one is on.
#include "linux/gtk/gtk_platform.hpp"

namespace kestrune::gtk {

support::Status GtkPlatform::start_away_watch(std::chrono::milliseconds idle_after, platform::AwayHandler handler) {
    stop_away_watch();
    AwaySources sources = find_away_sources();
    return invoke_on_main([&]() -> support::Status {
        auto watch = AwayWatch::start(std::move(sources), idle_after, std::move(handler));
        if (!watch) return support::fail(watch.error());
        away_watch_ = std::move(*watch);
        return {};
    });
}

void GtkPlatform::stop_away_watch() {
    invoke_on_main([this] { away_watch_.reset(); });
}

}  // namespace kestrune::gtk
