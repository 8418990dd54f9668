// The browser's permissions asked of the page permission table: with the
// program's own table nothing is granted to any page; a table that names a
// kind grants it to the pages it names, and only that kind.
#include <gtest/gtest.h>

#include <set>

#include "app/config.hpp"
#include "app/permissions.hpp"
#include "windows/web_permissions.hpp"

namespace kestrune::windows {
namespace {

constexpr COREWEBVIEW2_PERMISSION_KIND every_kind[] = {
    COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION,
    COREWEBVIEW2_PERMISSION_KIND_MICROPHONE,
    COREWEBVIEW2_PERMISSION_KIND_CAMERA,
    COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION,
    COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS,
    COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS,
    COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ,
    COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS,
    COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE,
    COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY,
    COREWEBVIEW2_PERMISSION_KIND_LOCAL_FONTS,
    COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES,
    COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT,
};

COREWEBVIEW2_PERMISSION_STATE answer(const app::PagePermissions& table, COREWEBVIEW2_PERMISSION_KIND kind,
                                     const std::string& label, const std::string& url) {
    return permission_answer(
        kind, [&](const std::string& operation) { return app::page_operation_allowed(table, label, url, operation); });
}

TEST(WindowsWebPermissions, TheProgramsTableGrantsNoBrowserPermission) {
    const auto config = app::build_config();
    const std::string service_page = "https://" + config.service_web_host + "/timers";
    for (const auto kind : every_kind)
        for (const char* label : {"main", "popover"})
            EXPECT_EQ(answer(config.permissions, kind, label, service_page), COREWEBVIEW2_PERMISSION_STATE_DENY)
                << kind << " " << label;
}

TEST(WindowsWebPermissions, AKindTheTableNamesIsGrantedToItsPagesOnly) {
    const app::PagePermissions table{{"main"}, {"https://app.example/*"}, {"permission.geolocation"}};
    EXPECT_EQ(answer(table, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, "main", "https://app.example/map"),
              COREWEBVIEW2_PERMISSION_STATE_ALLOW);
    EXPECT_EQ(answer(table, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, "popover", "https://app.example/map"),
              COREWEBVIEW2_PERMISSION_STATE_DENY);
    EXPECT_EQ(answer(table, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, "main", "https://other.example/map"),
              COREWEBVIEW2_PERMISSION_STATE_DENY);
    for (const auto kind : every_kind) {
        if (kind == COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION) continue;
        EXPECT_EQ(answer(table, kind, "main", "https://app.example/map"), COREWEBVIEW2_PERMISSION_STATE_DENY) << kind;
    }
    // Every kind has a name of its own but the unknown one.
    std::set<std::string> names;
    for (const auto kind : every_kind)
        if (const auto name = permission_operation(kind)) names.insert(*name);
    EXPECT_EQ(names.size(), std::size(every_kind) - 1);
    EXPECT_FALSE(permission_operation(COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION));
    EXPECT_FALSE(permission_operation(static_cast<COREWEBVIEW2_PERMISSION_KIND>(99)));
}

}  // namespace
}  // namespace kestrune::windows
