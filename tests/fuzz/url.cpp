// URLs from pages and from the command line: the URL parser, the trusted-page
// rule, the page-operation permission check, the links the shell may open and
// the deep links among a start's arguments.
#include <string>
#include <vector>

#include "app/config.hpp"
#include "app/permissions.hpp"
#include "bridge/trusted_page.hpp"
#include "fuzz_check.hpp"
#include "support/shell_links.hpp"
#include "support/url.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const app::Config config = app::build_config();
    const std::string_view text = fuzz::as_text(data, size);

    const auto url = support::parse_url(text);
    if (url) (void)support::form_pairs(url->query);

    const auto origin = bridge::classify_page_url(text, config.service_web_host);
    if (origin != bridge::PageOrigin::Untrusted) {
        // Trust comes from the host alone: a trusted URL has one, and it is one of the trusted hosts.
        const auto host = bridge::page_host(text);
        FUZZ_CHECK(host.has_value());
        FUZZ_CHECK(*host == "localhost" || *host == "127.0.0.1" || *host == config.service_web_host);
    }

    for (const auto& label : config.permissions.windows)
        for (const auto& operation : config.permissions.operations)
            (void)app::page_operation_allowed(config.permissions, label, text, operation);

    (void)support::is_openable_url(text);
    const std::vector<std::string> args = {std::string(text)};
    const auto links = support::deep_links_among(args, {config.deep_link_scheme});
    FUZZ_CHECK(links.size() <= 1);
    return 0;
}
