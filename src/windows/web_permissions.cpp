#include "windows/web_permissions.hpp"

namespace kestrune::windows {

std::optional<std::string> permission_operation(COREWEBVIEW2_PERMISSION_KIND kind) {
    const char* name = nullptr;
    switch (kind) {
        case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE: name = "microphone"; break;
        case COREWEBVIEW2_PERMISSION_KIND_CAMERA: name = "camera"; break;
        case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION: name = "geolocation"; break;
        case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS: name = "notifications"; break;
        case COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS: name = "sensors"; break;
        case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ: name = "clipboardRead"; break;
        case COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS: name = "automaticDownloads"; break;
        case COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE: name = "fileReadWrite"; break;
        case COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY: name = "autoplay"; break;
        case COREWEBVIEW2_PERMISSION_KIND_LOCAL_FONTS: name = "localFonts"; break;
        case COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES: name = "midiSysex"; break;
        case COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT: name = "windowManagement"; break;
        case COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION: break;
    }
    if (name == nullptr) return std::nullopt;
    return std::string("permission.") + name;
}

COREWEBVIEW2_PERMISSION_STATE permission_answer(COREWEBVIEW2_PERMISSION_KIND kind,
                                                const std::function<bool(const std::string&)>& allowed) {
    const auto operation = permission_operation(kind);
    return operation && allowed && allowed(*operation) ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                       : COREWEBVIEW2_PERMISSION_STATE_DENY;
}

}  // namespace kestrune::windows
