// Small GLib adapters for the tray backend: an owning reference for GObjects
// and the conversion of a GError into the port's error text.
#pragma once

#include <glib-object.h>

#include <string>
#include <utility>

namespace kestrune::gtk::tray {

// Owns one reference to a GObject.
template <typename T>
class ObjectRef {
public:
    ObjectRef() = default;
    static ObjectRef adopt(T* object) { return ObjectRef(object); }
    static ObjectRef ref(T* object) { return ObjectRef(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }
    ~ObjectRef() { reset(); }
    ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ObjectRef& operator=(ObjectRef&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (object_) g_object_unref(std::exchange(object_, nullptr));
    }

private:
    explicit ObjectRef(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// Takes the error's message and frees it; a fallback text when there is none.
inline std::string take_error_text(GError* error, const char* fallback = "unknown error") {
    if (!error) return fallback;
    std::string text = error->message ? error->message : fallback;
    g_error_free(error);
    return text;
}

}  // namespace kestrune::gtk::tray
