#include "windows/web_message.hpp"

#include <charconv>

#include "support/utf16_windows.hpp"

namespace kestrune::windows {

namespace {

constexpr const char* malformed_message = "The message to Kestrune is malformed.";
constexpr const char* too_large_message = "The message to Kestrune is too large.";
constexpr const char* other_document_message = "Only the page shown in the window may call Kestrune.";
// The call's number and channel in front of the message.
constexpr std::size_t header_limit = 64;

std::string_view without_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

}  // namespace

bool same_document(std::string_view a, std::string_view b) { return without_fragment(a) == without_fragment(b); }

std::expected<WebCall, WebCallRefusal> read_web_call(std::wstring_view text, std::string_view source_url,
                                                     std::string_view document_url, std::size_t limit) {
    // The header is plain ASCII: read it before converting anything.
    const std::wstring_view head = text.substr(0, header_limit);
    const std::size_t first_space = head.find(L' ');
    const std::size_t second_space =
        first_space == std::wstring_view::npos ? first_space : head.find(L' ', first_space + 1);
    if (second_space == std::wstring_view::npos)
        return std::unexpected(WebCallRefusal{std::nullopt, malformed_message});
    std::string number;
    for (const wchar_t c : head.substr(0, first_space)) {
        if (c < L'0' || c > L'9') return std::unexpected(WebCallRefusal{std::nullopt, malformed_message});
        number.push_back(static_cast<char>(c));
    }
    WebCall call;
    const auto parsed = std::from_chars(number.data(), number.data() + number.size(), call.id);
    if (number.empty() || parsed.ec != std::errc{} || parsed.ptr != number.data() + number.size())
        return std::unexpected(WebCallRefusal{std::nullopt, malformed_message});

    const std::wstring_view channel = head.substr(first_space + 1, second_space - first_space - 1);
    if (channel == L"kestrune")
        call.channel = WebChannel::Command;
    else if (channel == L"kestruneShell")
        call.channel = WebChannel::PageApi;
    else
        return std::unexpected(WebCallRefusal{call.id, malformed_message});

    if (document_url.empty() || !same_document(source_url, document_url))
        return std::unexpected(WebCallRefusal{call.id, other_document_message});

    // Every UTF-16 unit is at least one byte of UTF-8: a longer text is too
    // large whatever it holds.
    const std::wstring_view body = text.substr(second_space + 1);
    if (body.size() > limit) return std::unexpected(WebCallRefusal{call.id, too_large_message});
    auto message = support::parse_page_message(support::wide_to_utf8(body), limit);
    if (!message) return std::unexpected(WebCallRefusal{call.id, message.error()});
    call.message = std::move(*message);
    return call;
}

std::string web_answer_text(std::uint64_t id, const std::expected<platform::CommandAnswer, std::string>& answer) {
    platform::CommandAnswer out;
    out["id"] = id;
    out["ok"] = answer.has_value();
    if (answer)
        out["value"] = *answer;
    else
        out["error"] = answer.error();
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kestrune::windows
