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

std::string file_name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What one system's feed offers: the newer package and its platform key.
struct FeedPackage {
    std::string path;
    std::string platform_key;
};

FeedPackage feed_package(const Options& options, FeedSystem system) {
    if (system == FeedSystem::windows_feed) return {options.windows_feed_package, "windows-x86_64"};
    return {options.feed_package, "linux-x86_64"};
}

void latest_route(Services& services, FeedSystem system, httplib::Response& res) {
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
    const auto package = feed_package(options, system);
    const auto signature = read_whole(package.path + (mode == FeedMode::bad_signature ? ".other.minisig" : ".minisig"));
    if (!signature) return send_error(res, 503, "The newer package has not been built (" + package.path + ").");
    const std::string base = "https://localhost:" + std::to_string(options.feed_port) + "/packages/";
    const std::string name = file_name(package.path);
    std::string url = base + name;
    if (mode == FeedMode::tampered) url = base + "tampered/" + name;
    if (mode == FeedMode::stalled) url = base + "stalled/" + name;
    if (mode == FeedMode::endless) url = base + "endless/" + name;
    if (mode == FeedMode::http_url)
        url = "http://localhost:" + std::to_string(options.pages_port) + "/packages/" + name;
    send_json(res, 200,
              {{"version", options.feed_version},
               {"notes", "A newer development build."},
               {"pub_date", "2026-01-01T00:00:00Z"},
               {"platforms", {{package.platform_key, {{"url", url}, {"signature", base64(*signature)}}}}}});
}

void package_route(Services& services, const httplib::Request& req, httplib::Response& res) {
    const auto& options = services.options;
    const std::string variant = req.matches.size() > 1 ? std::string(req.matches[1]) : "";
    const std::string name(req.matches[2]);
    std::string path;
    for (const auto system : {FeedSystem::linux_feed, FeedSystem::windows_feed})
        if (const auto package = feed_package(options, system); file_name(package.path) == name) path = package.path;
    if (path.empty()) return send_error(res, 404, "No such package.");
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
    auto package = read_whole(path);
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
    server.Get("/linux/latest.json", [&services](const httplib::Request&, httplib::Response& res) {
        latest_route(services, FeedSystem::linux_feed, res);
    });
    server.Get("/windows/latest.json", [&services](const httplib::Request&, httplib::Response& res) {
        latest_route(services, FeedSystem::windows_feed, res);
    });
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
