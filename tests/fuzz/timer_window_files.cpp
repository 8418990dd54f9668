// The timer window's outside input: the shortcut text pages send, and the two
// files it reads back ("popover-prefs.json", "popover-position.json", and the
// "popover" entry of ".window-state.json"). Whatever the input, reading never
// crashes, a normalised shortcut stays normalised, and what is read back
// survives a write and a read.
#include <cmath>
#include <string>

#include "fuzz_check.hpp"
#include "popover/position_file.hpp"
#include "popover/prefs.hpp"
#include "popover/shortcut_grammar.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);

    if (const auto shortcut = popover::normalize_shortcut(text); shortcut && *shortcut) {
        const auto again = popover::normalize_shortcut(**shortcut);
        FUZZ_CHECK(again && *again && **again == **shortcut);
    } else if (!shortcut) {
        FUZZ_CHECK(!shortcut.error().empty());
    }

    if (const auto prefs = popover::prefs_from_text(text); prefs) {
        const auto again = popover::prefs_from_text(popover::prefs_file_text(*prefs));
        FUZZ_CHECK(again && *again == *prefs);
    }

    for (const auto& rect : {popover::position_from_text(text), popover::window_state_popover_rect(text)}) {
        if (!rect) continue;
        FUZZ_CHECK(std::isfinite(rect->x) && std::isfinite(rect->y));
        FUZZ_CHECK(rect->width > 0 && rect->height > 0);
    }
    return 0;
}
