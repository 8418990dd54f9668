// Sign-in's outside input: whatever a local program sends to the loopback
// listener, and the deep links the desktop hands over. Reading never crashes,
// a request with the wrong state is never a hand-off, and a code taken from a
// link that passes the plain-code rule is short and printable.
#include <string>

#include "fuzz_check.hpp"
#include "signin/deep_links.hpp"
#include "signin/loopback_request.hpp"
#include "signin/plain_code.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);

    const auto request = signin::parse_loopback_request(text);
    const std::string expected = "0123456789abcdef0123456789abcdef";
    if (request.state != expected) FUZZ_CHECK(!signin::is_valid_hand_off(request, expected));
    (void)signin::loopback_answer(signin::is_valid_hand_off(request, request.state));

    (void)signin::deep_link_payload_urls(text);
    if (const auto code = signin::deep_link_code(text); code && signin::is_plain_code(*code)) {
        FUZZ_CHECK(!code->empty() && code->size() <= 128);
        for (const char c : *code) FUZZ_CHECK(c > ' ' && c != '&' && c != '#' && static_cast<unsigned char>(c) < 0x7f);
    }
    return 0;
}
