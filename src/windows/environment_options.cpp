#include "windows/environment_options.hpp"

#include <objbase.h>

#include <atomic>
#include <cwchar>

#include "platform/page_loads.hpp"
#include "support/utf16_windows.hpp"

namespace kestrune::windows {

namespace {

// The runtime of the SDK's own release, the oldest the shell is built for.
constexpr const wchar_t* target_browser_version = L"131.0.2903.40";

// A copy the caller frees with CoTaskMemFree, as the runtime does.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    *out = copy;
    return S_OK;
}

// Reference counting shared by both classes.
template <typename Self>
class Counted {
public:
    ULONG add_ref() { return ++references_; }
    ULONG release(Self* self) {
        const ULONG left = --references_;
        if (left == 0) delete self;
        return left;
    }

private:
    std::atomic<ULONG> references_{1};
};

class OfflineScheme final : public ICoreWebView2CustomSchemeRegistration {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2CustomSchemeRegistration)) {
            *out = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.add_ref(); }
    ULONG STDMETHODCALLTYPE Release() override { return count_.release(this); }

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
        return copy_out(support::utf8_to_wide(platform::offline_page_scheme), name);
    }
    // Not a secure context: the page has nothing that needs one.
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
        if (secure == nullptr) return E_POINTER;
        *secure = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
    // No other origin may request anything of it.
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        if (count == nullptr || origins == nullptr) return E_POINTER;
        *count = 0;
        *origins = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
    // "kestrune-offline://<label>/": the label is the host, so each window's page is an origin of its own.
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) override {
        if (has == nullptr) return E_POINTER;
        *has = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }

private:
    friend class Counted<OfflineScheme>;
    ~OfflineScheme() = default;
    Counted<OfflineScheme> count_;
};

class Options final : public ICoreWebView2EnvironmentOptions, public ICoreWebView2EnvironmentOptions4 {
public:
    explicit Options(std::wstring browser_arguments) : browser_arguments_(std::move(browser_arguments)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
            *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        } else if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions4)) {
            *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.add_ref(); }
    ULONG STDMETHODCALLTYPE Release() override { return count_.release(this); }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy_out(browser_arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(L"", value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy_out(target_browser_version, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (allow == nullptr) return E_POINTER;
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

    // The caller frees the array with CoTaskMemFree and releases each entry.
    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                           ICoreWebView2CustomSchemeRegistration*** out) override {
        if (count == nullptr || out == nullptr) return E_POINTER;
        auto* array = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            ::CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (array == nullptr) return E_OUTOFMEMORY;
        array[0] = new OfflineScheme();
        *count = 1;
        *out = array;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
        return E_NOTIMPL;
    }

private:
    friend class Counted<Options>;
    ~Options() = default;
    std::wstring browser_arguments_;
    Counted<Options> count_;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const std::wstring& browser_arguments) {
    return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new Options(browser_arguments));
}

}  // namespace kestrune::windows
