// Page → shell calls: the page's invoker posts each call with
// chrome.webview.postMessage (web_scripts.hpp); the desktop commands go to
// the core's command hook, the shell's own page API to the permission check
// and then the operation; the answer, from any thread, is posted back to the
// document that asked (web_message.hpp). Shell → page is ExecuteScript
// (webview.cpp).
#include <memory>
#include <mutex>

#include "windows/co_text.hpp"
#include "windows/com_handler.hpp"
#include "windows/web_message.hpp"
#include "windows/web_scripts.hpp"
#include "windows/web_shell.hpp"
#include "windows/win_platform.hpp"

namespace kestrune::windows {

namespace {

constexpr const char* unknown_command_prefix = "unknown command ";
constexpr const char* not_allowed_message = "not allowed";
constexpr const char* no_answer_suffix = " gave no answer";

// An answer still owed to one document of a webview: given once, from any
// thread, on the main thread; dropped when the document has gone. An answer
// that is never given rejects the page's promise when the last holder lets go.
class PendingAnswer {
public:
    PendingAnswer(WinPlatform* platform, std::string label, std::uint64_t document, std::uint64_t id, std::string what)
        : platform_(platform), label_(std::move(label)), document_(document), id_(id), what_(std::move(what)) {}
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;
    ~PendingAnswer() {  // NOLINT(bugprone-exception-escape): only an allocation can throw
        if (!std::exchange(answered_, true)) post(std::unexpected(what_ + no_answer_suffix));
    }

    void settle(std::expected<platform::CommandAnswer, std::string> answer) {
        {
            std::lock_guard lock(mutex_);
            if (std::exchange(answered_, true)) return;
        }
        post(std::move(answer));
    }

private:
    void post(std::expected<platform::CommandAnswer, std::string> answer) {
        std::wstring text = support::utf8_to_wide(web_answer_text(id_, answer));
        auto give = [platform = platform_, label = label_, document = document_, text = std::move(text)] {
            platform->post_web_answer(label, document, text);
        };
        if (is_main_thread())
            give();
        else
            windows::post_to_main(std::move(give));
    }

    std::mutex mutex_;
    bool answered_ = false;  // under mutex_
    WinPlatform* platform_;
    std::string label_;
    std::uint64_t document_;
    std::uint64_t id_;
    std::string what_;
};

}  // namespace

void WinPlatform::post_web_answer(const std::string& label, std::uint64_t document, const std::wstring& text) {
    WebView* view = find_view(label);
    if (view == nullptr || !view->view || view->document != document || exiting_) return;
    (void)view->view->PostWebMessageAsString(text.c_str());
}

void WinPlatform::attach_web_bridge(WebView& view) {
    (void)view.view->AddScriptToExecuteOnDocumentCreated(
        page_invoker_script, handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                                 IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                 [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; })
                                 .get());

    const std::string label = view.label;
    EventRegistrationToken token{};
    // Only the top document's messages come here (sub-frames' go to their frames).
    (void)view.view->add_WebMessageReceived(
        handler<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [this, label](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                WebView* v = find_view(label);
                if (args == nullptr || v == nullptr || exiting_) return S_OK;
                LPWSTR source = nullptr, message = nullptr;
                const std::string source_url = SUCCEEDED(args->get_Source(&source)) ? take_co_text(source) : "";
                if (FAILED(args->TryGetWebMessageAsString(&message)) || message == nullptr) return S_OK;
                std::wstring text = message;
                ::CoTaskMemFree(message);
                // The calling document must be the committed one, not a load still pending.
                const std::string document_url = webview_url(label).value_or("");
                auto call = read_web_call(text, source_url, document_url);
                if (!call) {
                    if (call.error().id)
                        PendingAnswer(this, label, v->document, *call.error().id, "the call")
                            .settle(std::unexpected(call.error().text));
                    return S_OK;
                }
                if (call->channel == WebChannel::Command) {
                    auto pending = std::make_shared<PendingAnswer>(this, label, v->document, call->id, "the command");
                    platform::CommandCall command{call->message.name, std::move(call->message.args), label};
                    const bool handled =
                        hooks_.command &&
                        hooks_.command(command, [pending](std::expected<platform::CommandAnswer, std::string> answer) {
                            pending->settle(std::move(answer));
                        });
                    if (!handled) pending->settle(std::unexpected(unknown_command_prefix + command.name));
                    return S_OK;
                }
                auto pending = std::make_shared<PendingAnswer>(this, label, v->document, call->id, "the operation");
                if (!hooks_.page_permission || !hooks_.page_permission(label, document_url, call->message.name)) {
                    pending->settle(std::unexpected(not_allowed_message));
                    return S_OK;
                }
                page_operation(*v, call->message.name, call->message.args,
                               [pending](std::expected<platform::CommandAnswer, std::string> answer) {
                                   pending->settle(std::move(answer));
                               });
                return S_OK;
            })
            .get(),
        &token);
}

}  // namespace kestrune::windows
