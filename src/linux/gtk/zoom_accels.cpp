// Keyboard zoom of the main window: Ctrl+plus, Ctrl+minus and Ctrl+0 become
// the application menu events "zoom-in", "zoom-out" and "zoom-actual". The
// actions live on the main window only, so the timer window is never zoomed.
#include <array>

#include "linux/gtk/gtk_platform.hpp"

namespace kestrune::gtk {

namespace {

constexpr const char* zoom_group = "zoom";
constexpr const char* zoom_window_label = "main";

struct ZoomAction {
    const char* action;  // inside the "zoom" group
    const char* menu_id;
    std::array<const char*, 4> accels;  // null-terminated
};

constexpr std::array<ZoomAction, 3> zoom_actions{{
    {"in", "zoom-in", {"<Primary>plus", "<Primary>equal", "<Primary>KP_Add", nullptr}},
    {"out", "zoom-out", {"<Primary>minus", "<Primary>KP_Subtract", nullptr, nullptr}},
    {"actual", "zoom-actual", {"<Primary>0", "<Primary>KP_0", nullptr, nullptr}},
}};

}  // namespace

void GtkPlatform::install_zoom_accelerators() {
    for (const auto& zoom : zoom_actions) {
        const std::string detailed = std::string(zoom_group) + "." + zoom.action;
        gtk_application_set_accels_for_action(application_.get(), detailed.c_str(), zoom.accels.data());
    }
}

void GtkPlatform::attach_zoom_actions(const std::shared_ptr<WindowRecord>& record) {
    if (record->config.label != zoom_window_label) return;
    auto group = ObjectRef<GSimpleActionGroup>::adopt(g_simple_action_group_new());
    for (const auto& zoom : zoom_actions) {
        auto action = ObjectRef<GSimpleAction>::adopt(g_simple_action_new(zoom.action, nullptr));
        const std::string menu_id = zoom.menu_id;
        connect<void(GSimpleAction*, GVariant*)>(action.get(), "activate", [this, menu_id](GSimpleAction*, GVariant*) {
            if (hooks_.menu_event) hooks_.menu_event(menu_id);
        });
        g_action_map_add_action(G_ACTION_MAP(group.get()), G_ACTION(action.get()));
    }
    gtk_widget_insert_action_group(GTK_WIDGET(record->window), zoom_group, G_ACTION_GROUP(group.get()));
}

}  // namespace kestrune::gtk
