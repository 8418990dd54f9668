#include "linux/gtk/xdg_trigger.hpp"

#include <array>
#include <utility>

#include "support/accelerator.hpp"

namespace kestrune::gtk {

namespace {

// The GTK accelerator's modifier marks and their names in a trigger, in the
// order a trigger lists them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> modifiers{{
    {"<Ctrl>", "CTRL"},
    {"<Alt>", "ALT"},
    {"<Shift>", "SHIFT"},
    {"<Super>", "LOGO"},
}};

}  // namespace

support::Result<std::string> xdg_trigger(std::string_view shortcut) {
    // One grammar for both ways: the accelerator names the modifiers and the
    // key's X keysym, and xkb's keysym names are X's.
    const auto accelerator = support::grab_accelerator(shortcut);
    if (!accelerator) return support::fail(accelerator.error());
    std::string_view rest = *accelerator;
    std::string trigger;
    for (const auto& [mark, name] : modifiers)
        if (rest.starts_with(mark)) {
            rest.remove_prefix(mark.size());
            trigger.append(name).append("+");
        }
    // A letter is its key's own keysym, the lower-case one ("t", not "T",
    // which is the letter typed with Shift).
    if (rest.size() == 1 && rest[0] >= 'A' && rest[0] <= 'Z') return trigger + static_cast<char>(rest[0] - 'A' + 'a');
    return trigger.append(rest);
}

}  // namespace kestrune::gtk
