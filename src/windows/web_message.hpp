// The messages a page's invoker posts to the shell through
// chrome.webview.postMessage, and the answers that settle its promises.
//
// A call is one text: the call's number, a space, its channel ("kestrune"
// for the desktop commands, "kestruneShell" for the shell's own page API), a
// space, then the page message the core reads ({"command":…,"args":…}). The
// number comes first so that even a call refused unread (too large) gets its
// answer. Only the document the webview has committed may call: a message
// whose sender is any other document (a sub-frame, a page still loading or
// already gone) is refused.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.hpp"
#include "support/page_message.hpp"

namespace kestrune::windows {

enum class WebChannel { Command, PageApi };

struct WebCall {
    std::uint64_t id = 0;
    WebChannel channel = WebChannel::Command;
    support::PageMessage message;
};

struct WebCallRefusal {
    std::optional<std::uint64_t> id;  // the call to reject; none when the text names no call
    std::string text;                 // what the page's promise is rejected with
};

// Reads a page's call. `source_url` is the sending document's URL as the
// webview gives it, `document_url` the committed document's; the message's
// size is capped at `limit` bytes of UTF-8 (a longer text is not converted).
std::expected<WebCall, WebCallRefusal> read_web_call(std::wstring_view text, std::string_view source_url,
                                                     std::string_view document_url,
                                                     std::size_t limit = support::page_message_limit);

// True when the two URLs name the same document (they may differ only in the fragment).
bool same_document(std::string_view a, std::string_view b);

// The text posted back to the page for call `id`:
// {"id":n,"ok":true,"value":…} or {"id":n,"ok":false,"error":"…"}; members
// of the value keep their order.
std::string web_answer_text(std::uint64_t id, const std::expected<platform::CommandAnswer, std::string>& answer);

}  // namespace kestrune::windows
