// The updater facility: the Linux updater with this program's settings.
#include "linux/gtk/gtk_platform.hpp"
#include "linux/updater/install_location.hpp"
#include "linux/updater/linux_updater.hpp"
#include "support/thread.hpp"

namespace kestrune::gtk {

support::Result<std::unique_ptr<platform::UpdaterHandle>> GtkPlatform::obtain_updater(
    const std::string& running_version) {
    bool registered = false;
    for (const auto& facility : facilities_)
        registered = registered || facility.kind == platform::FacilityKind::Updater;
    if (!registered) return support::fail("the updater is not part of this build");
    linux_updater::LinuxUpdaterSettings settings;
    settings.endpoint = updater_settings_.updater_endpoint;
    settings.pubkey_base64 = updater_settings_.updater_pubkey;
    settings.ca_file = updater_settings_.updater_ca_file;
    settings.executable = executable_;
    settings.user_agent = config_.product_name + "-Desktop/" + running_version;
    return linux_updater::obtain_linux_updater(settings, running_version);
}

// The version an update replaced waits beside the install folder until the
// new one runs; it is removed off the main thread.
void GtkPlatform::remove_previous_install_later() {
    const auto location = linux_updater::locate_install(executable_);
    if (location.kind != std::string(linux_updater::kind_portable)) return;
    (void)support::spawn_named("update-cleanup",
                               [location] { (void)linux_updater::remove_previous_install(location); });
}

}  // namespace kestrune::gtk
