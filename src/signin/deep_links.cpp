/*
 * Takes links handed over by an event or at process start, pulls the one-time code out of each and
 * passes plain codes to complete_login. Both routes meet in handle_deep_links, which logs the
 * whole list first and then judges each link on its own.
 */
#include "signin/deep_links.hpp"

#include <nlohmann/json.hpp>
#include <thread>

#include "app/log.hpp"
#include "app/redact.hpp"
#include "signin/complete_login.hpp"
#include "signin/plain_code.hpp"
#include "support/text.hpp"
#include "support/url.hpp"

namespace kestrune::signin {

namespace {

// The link as the log shows it: the parser's lower-case scheme, and a
// one-time code masked so that it never reaches the log in the clear.
std::string shown_in_log(const std::string& link) {
    std::string shown = link;
    if (const auto url = support::parse_url(link); url && shown.size() >= url->scheme.size())
        shown.replace(0, url->scheme.size(), url->scheme);
    return app::redact_panic_message(shown);
}

}  // namespace

std::optional<std::vector<std::string>> deep_link_payload_urls(std::string_view payload) {
    const auto parsed = nlohmann::json::parse(payload, nullptr, false);
    // Parsing without exceptions gives a discarded value for broken text, which is not an array
    // and so ends here too.
    if (!parsed.is_array()) return std::nullopt;
    std::vector<std::string> links;
    for (const auto& item : parsed) {
        if (!item.is_string()) return std::nullopt;
        auto link = item.get<std::string>();
        // One bad element drops the whole list, including the links before it.
        if (!support::parse_url(link)) return std::nullopt;
        links.push_back(std::move(link));
    }
    return links;
}

std::optional<std::string> deep_link_code(std::string_view link) {
    const auto url = support::parse_url(link);
    // An exact comparison is enough because the parser gives the scheme in lower case.
    if (!url || url->scheme != sign_in_scheme) return std::nullopt;
    for (auto& [key, value] : support::form_pairs(url->query))
        if (key == "code") return std::move(value);
    // A missing code is an empty string, not nothing, so handle_deep_links still checks and logs
    // it instead of skipping the link.
    return std::string();
}

void on_deep_link_event(app::App& app, const std::string& payload) {
    if (const auto links = deep_link_payload_urls(payload)) handle_deep_links(app, *links);
}

support::Status start_launch_link_worker(app::App& app, std::vector<std::string> links) {
    // The links move into the thread's closure, while app is held by reference and has to outlive
    // the thread.
    return app.spawn("launch-links", [&app, links = std::move(links)] {
        std::this_thread::sleep_for(launch_link_delay);
        handle_deep_links(app, links);
    });
}

void handle_deep_links(app::App& app, const std::vector<std::string>& links) {
    std::string line = deep_links_received_prefix;
    for (std::size_t i = 0; i < links.size(); ++i) line += (i ? ", " : "") + shown_in_log(links[i]);
    app::log_line(app, line);

    for (const auto& link : links) {
        const auto code = deep_link_code(link);
        if (!code) continue;
        // The log lines below carry only the length, not the code.
        const std::string length = std::to_string(code->size());
        if (is_plain_code(*code)) {
            app::log_line(app, "accepted code (len " + length + ") \u2192 main");
            complete_login(app, *code);
        } else {
            app::log_line(app, "REJECTED code (len " + length + ", not plain hex)");
        }
    }
}

}  // namespace kestrune::signin
