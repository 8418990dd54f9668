// The messages pages send to the shell, and the arguments the desktop
// commands read out of them (including the timer window's shortcut text).
#include <nlohmann/json.hpp>

#include "bridge/commands.hpp"
#include "fuzz_check.hpp"
#include "popover/shortcut_grammar.hpp"
#include "support/accelerator.hpp"
#include "support/page_message.hpp"
#include "tray/session.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A refusal must carry a reason. An accepted message must hold an object as its arguments,
    // which the loop below relies on to walk keys.
    const auto message = support::parse_page_message(fuzz::as_text(data, size));
    if (!message) {
        FUZZ_CHECK(!message.error().empty());
        return 0;
    }
    FUZZ_CHECK(message->args.is_object());
    for (const auto& [key, value] : message->args.items()) {
        const auto text = bridge::string_argument(message->args, message->name, key);
        const auto flag = bridge::bool_argument(message->args, message->name, key);
        // Null reads as an argument that was not given, which is a success without a value; other
        // wrong types are errors.
        FUZZ_CHECK(text.has_value() == (value.is_string() || value.is_null()));
        FUZZ_CHECK(flag.has_value() == (value.is_boolean() || value.is_null()));
        // Both layers are tested: {"a":5} gives an error and {"a":null} an empty optional, and
        // neither has text to pass on.
        if (text && *text) {
            (void)tray::valid_token(**text);
            (void)tray::valid_user_id(**text);
            if (const auto normalized = popover::normalize_shortcut(**text); normalized && *normalized)
                (void)support::grab_accelerator(**normalized);
        }
    }
    return 0;
}
