// The dev service's pages, styles and scripts, embedded at build time.
#pragma once

#include <optional>
#include <string_view>

namespace kestrune::devservice {

struct EmbeddedPage {
    std::string_view name;
    std::string_view content;
};

// The file of that name from devservice/pages, if there is one.
std::optional<std::string_view> embedded_page(std::string_view name);

}  // namespace kestrune::devservice
