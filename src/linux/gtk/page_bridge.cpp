// Page → shell calls: the desktop commands (handler "kestrune") and the
// shell's own page API (handler "kestruneShell"), both answered through the
// page's promise.
#include <memory>

#include "linux/gtk/gtk_platform.hpp"
#include "linux/gtk/page_scripts.hpp"
#include "linux/gtk/script_reply.hpp"
#include "support/page_message.hpp"

namespace kestrune::gtk {

namespace {

constexpr const char* unknown_command_prefix = "unknown command ";
constexpr const char* not_allowed_message = "not allowed";
constexpr const char* window_gone_message = "The window of this page is gone.";

// Reads the message of a page; the page's promise is rejected when it is unusable.
std::optional<support::PageMessage> read_message(JSCValue* value, PendingReply& reply) {
    if (!jsc_value_is_string(value)) {
        reply.settle(std::unexpected("The message to Kestrune is malformed."));
        return std::nullopt;
    }
    auto message = support::parse_page_message(take_string(jsc_value_to_string(value)));
    if (!message) {
        reply.settle(std::unexpected(message.error()));
        return std::nullopt;
    }
    return std::move(*message);
}

void add_script(WebKitUserContentManager* content, const char* source, const char* world) {
    WebKitUserScript* script =
        world == nullptr
            ? webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
            : webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace

void GtkPlatform::attach_page_bridge(const std::shared_ptr<WindowRecord>& record, WebKitUserContentManager* content) {
    add_script(content, page_world_script, nullptr);
    add_script(content, shell_world_script, shell_world);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, command_handler, shell_world);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, page_api_handler, shell_world);

    const std::weak_ptr<WindowRecord> weak = record;
    const std::string label = record->config.label;
    using Received = gboolean(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*);

    connect<Received>(
        content, (std::string("script-message-with-reply-received::") + command_handler).c_str(),
        [this, weak, label](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply) -> gboolean {
            auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), "the command");
            if (weak.expired()) {
                pending->settle(std::unexpected(window_gone_message));
                return TRUE;
            }
            auto message = read_message(value, *pending);
            if (!message) return TRUE;
            platform::CommandCall call{message->name, std::move(message->args), label};
            const bool handled =
                hooks_.command &&
                hooks_.command(call, [pending](std::expected<platform::CommandAnswer, std::string> answer) {
                    pending->settle(std::move(answer));
                });
            if (!handled) pending->settle(std::unexpected(unknown_command_prefix + call.name));
            return TRUE;
        });

    connect<Received>(
        content, (std::string("script-message-with-reply-received::") + page_api_handler).c_str(),
        [this, weak, label](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply) -> gboolean {
            auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), "the operation");
            const auto record = weak.lock();
            if (!record || record->webview == nullptr) {
                pending->settle(std::unexpected(window_gone_message));
                return TRUE;
            }
            auto message = read_message(value, *pending);
            if (!message) return TRUE;
            // The calling document's URL: the committed one, not the
            // target of a load still pending.
            const std::string url = webview_url(label).value_or("");
            if (!hooks_.page_permission || !hooks_.page_permission(label, url, message->name)) {
                pending->settle(std::unexpected(not_allowed_message));
                return TRUE;
            }
            page_operation(record, message->name, message->args,
                           [pending](std::expected<platform::CommandAnswer, std::string> answer) {
                               pending->settle(std::move(answer));
                           });
            return TRUE;
        });
}

}  // namespace kestrune::gtk
