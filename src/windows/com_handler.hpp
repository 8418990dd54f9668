// WebView2's completion and event handlers as small COM objects of ours
// (mingw has no WRL): one class template for every handler interface, whose
// one method Invoke calls a function. The reference count is atomic; the
// runtime calls Invoke on the main thread.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

#include "windows/handles.hpp"

namespace kestrune::windows {

template <typename Interface, typename Method = decltype(&Interface::Invoke)>
class Handler;

template <typename Interface, typename Class, typename... Args>
class Handler<Interface, HRESULT (Class::*)(Args...)> final : public Interface {
public:
    using Function = std::function<HRESULT(Args...)>;

    // A new handler with one reference, held by the pointer returned.
    static ComPtr<Interface> make(const IID& iid, Function fn) {
        return ComPtr<Interface>::adopt(new Handler(iid, std::move(fn)));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_ ? fn_(args...) : S_OK; }

private:
    Handler(const IID& iid, Function fn) : iid_(iid), fn_(std::move(fn)) {}
    ~Handler() = default;

    IID iid_;
    Function fn_;
    std::atomic<ULONG> references_{1};
};

// handler<ICoreWebView2NavigationCompletedEventHandler>(IID_…, [](ICoreWebView2*, …Args*) { … })
template <typename Interface, typename Fn>
ComPtr<Interface> handler(const IID& iid, Fn&& fn) {
    return Handler<Interface>::make(iid, std::forward<Fn>(fn));
}

}  // namespace kestrune::windows
