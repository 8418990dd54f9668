#include "windows/install_kind.hpp"

namespace kestrune::windows {

support::Status check_updatable_kind(const std::optional<std::string>& kind) {
    if (!kind)
        return support::fail(
            "this is a development build run from its build folder, with no \"install-kind\" file beside the program; "
            "install it with its setup program to get updates");
    if (*kind != kind_nsis)
        return support::fail("its install kind \"" + *kind + "\" is not one this version can update");
    return {};
}

}  // namespace kestrune::windows
