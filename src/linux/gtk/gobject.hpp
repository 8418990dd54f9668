// Small GLib helpers for the backend: RAII holders for references, a typed
// signal connection and the GError adapter.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace kestrune::gtk {

// Holds one reference. `adopt` takes over a reference the caller owns (a
// "transfer full" return value); `ref` adds one of its own.
template <typename T, void (*Ref)(T*), void (*Unref)(T*)>
class Holder {
public:
    Holder() = default;
    static Holder adopt(T* pointer) {
        Holder holder;
        holder.pointer_ = pointer;
        return holder;
    }
    static Holder ref(T* pointer) {
        if (pointer != nullptr) Ref(pointer);
        return adopt(pointer);
    }
    Holder(const Holder& other) : pointer_(other.pointer_) {
        if (pointer_ != nullptr) Ref(pointer_);
    }
    Holder(Holder&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    Holder& operator=(Holder other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~Holder() { reset(); }

    void reset() {
        if (auto* pointer = std::exchange(pointer_, nullptr)) Unref(pointer);
    }
    T* get() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    T* pointer_ = nullptr;
};

template <typename T>
void object_ref(T* object) {
    g_object_ref(object);
}
template <typename T>
void object_unref(T* object) {
    g_object_unref(object);
}

template <typename T>
using ObjectRef = Holder<T, object_ref<T>, object_unref<T>>;

// A string GLib handed over (g_free on release).
struct GFreeDeleter {
    void operator()(void* pointer) const { g_free(pointer); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

inline std::string take_string(char* text) {
    GCharPtr owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

// Turns a GError into its message and frees it.
inline std::string take_error(GError* error, const char* fallback = "unknown error") {
    if (error == nullptr) return fallback;
    std::string message = error->message != nullptr ? error->message : fallback;
    g_error_free(error);
    return message;
}

// Connects a C++ callable to a GObject signal with the signature Sig (without
// the trailing user-data pointer). The callable lives until the handler is
// disconnected or the instance is finalised.
template <typename Sig>
struct SignalConnector;

template <typename R, typename... Args>
struct SignalConnector<R(Args...)> {
    template <typename Fn>
    static gulong connect(gpointer instance, const char* signal, Fn fn, GConnectFlags flags) {
        auto* heap = new Fn(std::move(fn));
        R (*trampoline)(Args..., gpointer) = [](Args... args, gpointer data) -> R {
            return (*static_cast<Fn*>(data))(args...);
        };
        return g_signal_connect_data(
            instance, signal, G_CALLBACK(trampoline), heap,
            [](gpointer data, GClosure*) { delete static_cast<Fn*>(data); }, flags);
    }
};

template <typename Sig, typename Fn>
gulong connect(gpointer instance, const char* signal, Fn fn, GConnectFlags flags = GConnectFlags{}) {
    return SignalConnector<Sig>::connect(instance, signal, std::move(fn), flags);
}

}  // namespace kestrune::gtk
