#include "feed.hpp"

#include <fstream>
#include <sstream>

#include "http_json.hpp"
#include "services.hpp"

namespace kestrune::devservice {
namespace {

constexpr std::pair<FeedMode, std::string_view> mode_names[] = {
    {FeedMode::none, "none"},         {FeedMode::newer, "newer"},
    {FeedMode::tampered, "tampered"}, {FeedMode::bad_signature, "bad_signature"},
    {FeedMode::garbage, "garbage"},   {FeedMode::error, "error"},
    {FeedMode::stalled, "stalled"},   {FeedMode::endless, "endless"},
    {FeedMode::http_url, "http_url"},
};

std::optional<std::string> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], alphabet[n & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned n =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], '='};
    }
    return out;
}

std::string package_file_name(const Options& options) {
    const auto slash = options.feed_package.rfind('/');
    return slash == std::string::npos ? options.feed_package : options.feed_package.substr(slash + 1);
}

void latest_route(Services& services, const httplib::Request&, httplib::Response& res) {
    const FeedMode mode = feed_mode(services.feed);
    res.set_header("Cache-Control", "no-store");
    if (mode == FeedMode::none) {
        res.status = 204;
        return;
    }
    if (mode == FeedMode::error) return send_error(res, 503, "The release server is down for maintenance.");
    if (mode == FeedMode::garbage) {
        res.status = 200;
        res.set_content("<html><body>Release notes moved</body></html>", "application/json");
        return;
    }
    const auto& options = services.options;
    const auto signature =
        read_whole(options.feed_package + (mode == FeedMode::bad_signature ? ".other.minisig" : ".minisig"));
    if (!signature) return send_error(res, 503, "The newer package has not been built (" + options.feed_package + ").");
    const std::string base = "https://localhost:" + std::to_string(options.feed_port) + "/packages/";
    std::string url = base + package_file_name(options);
    if (mode == FeedMode::tampered) url = base + "tampered/" + package_file_name(options);
    if (mode == FeedMode::stalled) url = base + "stalled/" + package_file_name(options);
    if (mode == FeedMode::endless) url = base + "endless/" + package_file_name(options);
    if (mode == FeedMode::http_url)
        url = "http://localhost:" + std::to_string(options.pages_port) + "/packages/" + package_file_name(options);
    send_json(res, 200,
              {{"version", options.feed_version},
               {"notes", "A newer development build."},
               {"pub_date", "2026-01-01T00:00:00Z"},
               {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", base64(*signature)}}}}}});
}

void package_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    const auto& options = services.options;
    const std::string variant = req.matches.size() > 1 ? std::string(req.matches[1]) : "";
    if (std::string(req.matches[2]) != package_file_name(options)) return send_error(res, 404, "No such package.");
    if (variant == "endless/") {
        res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
            static const std::string block(64 * 1024, '\x1f');
            return sink.write(block.data(), block.size());
        });
        return;
    }
    if (variant == "stalled/") {
        res.set_chunked_content_provider("application/octet-stream",
                                         [&services](std::size_t offset, httplib::DataSink& sink) {
                                             if (offset == 0) {
                                                 static const std::string start(4096, '\x1f');
                                                 return sink.write(start.data(), start.size());
                                             }
                                             // Nothing more until the service is reset or stops.
                                             wait_slowly(services.switches, std::chrono::minutes(10));
                                             return false;
                                         });
        return;
    }
    auto package = read_whole(options.feed_package);
    if (!package) return send_error(res, 404, "The newer package has not been built.");
    if (variant == "tampered/" && !package->empty()) (*package)[package->size() / 2] ^= 0x01;
    res.status = 200;
    res.set_content(std::move(*package), "application/octet-stream");
}

}  // namespace

std::optional<FeedMode> feed_mode_from_text(std::string_view text) {
    for (const auto& [mode, name] : mode_names)
        if (name == text) return mode;
    return std::nullopt;
}

std::string_view feed_mode_text(FeedMode mode) {
    for (const auto& [known, name] : mode_names)
        if (known == mode) return name;
    return "none";
}

FeedMode feed_mode(FeedSwitches& switches) {
    std::lock_guard lock(switches.mutex);
    return switches.mode;
}

void set_feed_mode(FeedSwitches& switches, FeedMode mode) {
    std::lock_guard lock(switches.mutex);
    switches.mode = mode;
}

void add_feed_routes(httplib::Server& server, Services& services) {
    server.Get("/linux/latest.json",
               [&services](const httplib::Request& req, httplib::Response& res) { latest_route(services, req, res); });
    // Feeds of other systems never offer anything here.
    server.Get(R"(/([a-z0-9]+)/latest\.json)",
               [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.Get(R"(/packages/((?:tampered/|stalled/|endless/)?)([^/]+))",
               [&services](const httplib::Request& req, httplib::Response& res) { package_route(services, req, res); });
}

void add_feed_switch_route(httplib::Server& server, Services& services) {
    const auto route = [&services](const httplib::Request& req, httplib::Response& res) {
        if (req.has_param("mode")) {
            const auto mode = feed_mode_from_text(req.get_param_value("mode"));
            if (!mode)
                return send_error(
                    res, 400,
                    "use one of none, newer, tampered, bad_signature, garbage, error, stalled, endless, http_url");
            set_feed_mode(services.feed, *mode);
        }
        send_json(res, 200, {{"mode", feed_mode_text(feed_mode(services.feed))}});
    };
    server.Get("/__test/feed", route);
    server.Post("/__test/feed", route);
}

}  // namespace kestrune::devservice
