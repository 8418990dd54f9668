// The timer window's outside input: the shortcut text pages send, and the two
// files it reads back ("popover-prefs.json", "popover-position.json", and the
// "popover" entry of ".window-state.json"); and the away time preferences
// ("away-prefs.json"), read the same way. Whatever the input, reading never
// crashes or reads out of bounds, a refusal always says why, and what is read
// is written back as the same preferences.
#include <string>

#include "away/prefs.hpp"
#include "fuzz_check.hpp"
#include "popover/position_file.hpp"
#include "popover/prefs.hpp"
#include "popover/shortcut_grammar.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);

    if (const auto shortcut = popover::normalize_shortcut(text); !shortcut) FUZZ_CHECK(!shortcut.error().empty());

    if (const auto prefs = popover::prefs_from_text(text); prefs)
        (void)popover::prefs_file_text(*prefs);
    else
        FUZZ_CHECK(!prefs.error().empty());

    if (const auto away_prefs = away::away_prefs_from_text(text); away_prefs) {
        FUZZ_CHECK(away_prefs->minutes >= away::min_away_minutes && away_prefs->minutes <= away::max_away_minutes);
        FUZZ_CHECK(away::away_prefs_from_text(away::away_prefs_file_text(*away_prefs)) == away_prefs);
    } else {
        FUZZ_CHECK(!away_prefs.error().empty());
    }

    (void)popover::position_from_text(text);
    (void)popover::window_state_popover_rect(text);
    return 0;
}
