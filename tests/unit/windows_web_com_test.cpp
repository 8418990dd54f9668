// The COM objects of ours that the WebView2 runtime calls: the environment's
// options (the browser arguments, the offline page's scheme registered with
// its host as each window's own origin) and the handlers, as the runtime
// sees them through their interfaces.
#include <gtest/gtest.h>

#include <objbase.h>

#include "support/utf16_windows.hpp"
#include "windows/com_handler.hpp"
#include "windows/environment_options.hpp"

namespace kestrune::windows {
namespace {

std::wstring take(LPWSTR text) {
    std::wstring out = text != nullptr ? text : L"";
    ::CoTaskMemFree(text);
    return out;
}

TEST(WindowsWebCom, TheOptionsGiveTheBrowserArgumentsAndRegisterTheOfflineScheme) {
    auto options = make_environment_options(L"--lang=de --disable-gpu");
    LPWSTR text = nullptr;
    ASSERT_EQ(options->get_AdditionalBrowserArguments(&text), S_OK);
    EXPECT_EQ(take(text), L"--lang=de --disable-gpu");
    ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&text), S_OK);
    EXPECT_FALSE(take(text).empty());
    BOOL sign_on = TRUE;
    ASSERT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sign_on), S_OK);
    EXPECT_FALSE(sign_on);

    // The runtime asks for the scheme registrations through the fourth options interface.
    ComPtr<ICoreWebView2EnvironmentOptions4> with_schemes;
    ASSERT_EQ(
        options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4, reinterpret_cast<void**>(with_schemes.put())),
        S_OK);
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(with_schemes->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.put())), S_OK);
    void* other = nullptr;
    EXPECT_EQ(options->QueryInterface(IID_ICoreWebView2Environment, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    ASSERT_EQ(with_schemes->GetCustomSchemeRegistrations(&count, &registrations), S_OK);
    ASSERT_EQ(count, 1U);
    auto scheme = ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(registrations[0]);
    ::CoTaskMemFree(registrations);
    ASSERT_EQ(scheme->get_SchemeName(&text), S_OK);
    EXPECT_EQ(take(text), L"kestrune-offline");
    BOOL flag = FALSE;
    ASSERT_EQ(scheme->get_HasAuthorityComponent(&flag), S_OK);
    EXPECT_TRUE(flag);
    ASSERT_EQ(scheme->get_TreatAsSecure(&flag), S_OK);
    EXPECT_FALSE(flag);
    UINT32 origins = 5;
    LPWSTR* allowed = nullptr;
    ASSERT_EQ(scheme->GetAllowedOrigins(&origins, &allowed), S_OK);
    EXPECT_EQ(origins, 0U);  // no other origin may ask it for anything
}

TEST(WindowsWebCom, AHandlerCallsItsFunctionAndLivesAsLongAsItsReferences) {
    int calls = 0;
    HRESULT seen = S_OK;
    bool gone = false;
    {
        auto alive = std::make_shared<int>(0);
        std::weak_ptr<int> watch = alive;
        auto completed = handler<ICoreWebView2ExecuteScriptCompletedHandler>(
            IID_ICoreWebView2ExecuteScriptCompletedHandler,
            [&, alive = std::move(alive)](HRESULT result, LPCWSTR json) -> HRESULT {
                ++calls;
                seen = result;
                return json != nullptr && std::wstring(json) == L"42" ? S_OK : E_FAIL;
            });
        EXPECT_EQ(completed->Invoke(E_ABORT, L"42"), S_OK);
        EXPECT_EQ(completed->Invoke(S_OK, L"0"), E_FAIL);

        // The runtime keeps its own reference while the call is under way.
        ICoreWebView2ExecuteScriptCompletedHandler* held = nullptr;
        ASSERT_EQ(
            completed->QueryInterface(IID_ICoreWebView2ExecuteScriptCompletedHandler, reinterpret_cast<void**>(&held)),
            S_OK);
        void* other = nullptr;
        EXPECT_EQ(completed->QueryInterface(IID_ICoreWebView2NavigationCompletedEventHandler, &other), E_NOINTERFACE);
        completed.reset();
        EXPECT_FALSE(watch.expired());  // still held by the runtime's reference
        EXPECT_EQ(held->Release(), 0U);
        gone = watch.expired();
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seen, S_OK);
    EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace kestrune::windows
