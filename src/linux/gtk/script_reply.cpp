#include "linux/gtk/script_reply.hpp"

#include <utility>

#include "linux/gtk/main_thread.hpp"

namespace kestrune::gtk {

namespace {

void answer_now(WebKitScriptMessageReply* reply, JSCContext* context,
                const std::expected<platform::CommandAnswer, std::string>& answer) {
    if (answer) {
        // The answer goes as JSON text, which the shell's script parses: the
        // page then gets the members in the order they were written. (A value
        // crosses WebKit's processes in a form that keeps no member order.)
        const std::string text = answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        JSCValue* value = jsc_value_new_string(context, text.c_str());
        if (value != nullptr) {
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
        } else {
            webkit_script_message_reply_return_error_message(reply, "the answer could not be given to the page");
        }
    } else {
        webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
}

void answer_on_main(WebKitScriptMessageReply* reply, JSCContext* context,
                    std::expected<platform::CommandAnswer, std::string> answer) {
    if (is_main_thread()) {
        answer_now(reply, context, answer);
        return;
    }
    post_to_main([reply, context, answer = std::move(answer)] { answer_now(reply, context, answer); });
}

}  // namespace

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string what)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(context))),
      what_(std::move(what)) {}

PendingReply::~PendingReply() {  // NOLINT(bugprone-exception-escape): only an allocation can throw; OOM ends us anyway
    if (reply_ != nullptr) answer_on_main(reply_, context_, std::unexpected(what_ + " gave no answer"));
}

void PendingReply::settle(std::expected<platform::CommandAnswer, std::string> answer) {
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* context = nullptr;
    {
        std::lock_guard lock(mutex_);
        reply = std::exchange(reply_, nullptr);
        context = std::exchange(context_, nullptr);
    }
    if (reply == nullptr) return;  // already answered
    answer_on_main(reply, context, std::move(answer));
}

}  // namespace kestrune::gtk
