#include "linux/gtk/hidden_page_timers.hpp"

#include <cstring>

namespace kestrune::gtk {

void stretch_hidden_page_timers([[maybe_unused]] WebKitSettings* settings) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
    // Off by default: WebKit otherwise holds a hidden page's timers to at most
    // once a second, which changes nothing for a page that ticks every second.
    constexpr const char* identifier = "HiddenPageDOMTimerThrottlingAutoIncreases";
    WebKitFeatureList* features = webkit_settings_get_all_features();
    if (features == nullptr) return;
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        const char* id = webkit_feature_get_identifier(feature);
        if (id != nullptr && std::strcmp(id, identifier) == 0) {
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
            break;
        }
    }
    webkit_feature_list_unref(features);
#endif
}

}  // namespace kestrune::gtk
