// An answer still owed to a page: holds the WebKit reply until it is settled
// with a JSON value or an error text. May be settled from any thread, once;
// the reply itself is only touched on the main thread. An answer that is
// never given rejects the page's promise when the last holder lets go.
#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <mutex>
#include <string>

#include "platform/shell.hpp"

namespace kestrune::gtk {

class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string what);
    ~PendingReply();
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void settle(std::expected<platform::CommandAnswer, std::string> answer);

private:
    std::mutex mutex_;
    WebKitScriptMessageReply* reply_;  // one reference, released on the main thread
    JSCContext* context_;              // one reference, released on the main thread
    std::string what_;
};

}  // namespace kestrune::gtk
