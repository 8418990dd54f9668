// What the loopback listener reads from a browser's request and what it
// answers, as plain functions of bytes.
#pragma once

#include <string>
#include <string_view>

namespace kestrune::signin {

// The "state" and "code" values of a request's query, undecoded; the last
// occurrence of a key counts, a missing key is empty.
struct LoopbackRequest {
    std::string state;
    std::string code;
};

// Reads the request line of the bytes received (decoded as UTF-8 with
// invalid sequences replaced), its target and the target's query.
LoopbackRequest parse_loopback_request(std::string_view received);

// The state matches (compared in constant time) and the code is plain.
bool is_valid_hand_off(const LoopbackRequest& request, std::string_view expected_state);

inline constexpr std::string_view success_page =
    "<!doctype html><meta charset=utf-8><title>Signed in</title><body style=\"font-family:system-ui;"
    "background:#0f172a;color:#f1f5f9;display:grid;place-items:center;height:100vh;margin:0\"><div "
    "style=\"text-align:center\"><h1>Signed in</h1><p style=\"color:#94a3b8\">Kestrune is ready \u2014 you can "
    "close this tab.</p></div>";
inline constexpr std::string_view refusal_page =
    "<!doctype html><meta charset=utf-8><title>Not expected</title><body>Unexpected request.</body>";

// The whole answer: status line, headers, the success or the refusal page.
std::string loopback_answer(bool accepted);

}  // namespace kestrune::signin
