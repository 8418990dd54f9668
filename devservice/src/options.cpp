#include "options.hpp"

#include <charconv>

#include "loopback.hpp"

namespace kestrune::devservice {
namespace {

std::expected<int, std::string> parse_port(const std::string& flag, const std::string& text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc{} || end != text.data() + text.size() || port < 1 || port > 65535) {
        return std::unexpected(flag + " needs a port between 1 and 65535, not \"" + text + "\"");
    }
    return port;
}

std::expected<std::string, std::string> parse_loopback(const std::string& flag, const std::string& text) {
    if (!is_loopback_address(text)) {
        return std::unexpected(flag + " needs a loopback address, not \"" + text + "\"");
    }
    return text;
}

}  // namespace

std::expected<Options, std::string> parse_options(std::span<const std::string> args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--help" || flag == "-h") {
            options.help = true;
            continue;
        }
        if (flag == "--test-driver") {
            options.test_driver = true;
            continue;
        }
        if (flag == "--no-page-driver") {
            options.page_driver = false;
            continue;
        }
        if (flag == "--static-pages") {
            options.static_pages = true;
            continue;
        }
        if (i + 1 >= args.size()) return std::unexpected("unknown option or missing value: " + flag);
        const std::string& value = args[++i];
        if (flag == "--pages-host") {
            auto host = parse_loopback(flag, value);
            if (!host) return std::unexpected(host.error());
            options.pages_host = *host;
        } else if (flag == "--pages-port") {
            auto port = parse_port(flag, value);
            if (!port) return std::unexpected(port.error());
            options.pages_port = *port;
        } else if (flag == "--untrusted-host") {
            if (value == "none") {
                options.untrusted_host.clear();
            } else {
                auto host = parse_loopback(flag, value);
                if (!host) return std::unexpected(host.error());
                options.untrusted_host = *host;
            }
        } else if (flag == "--provider-host") {
            if (value == "none") {
                options.provider_host.clear();
            } else {
                auto host = parse_loopback(flag, value);
                if (!host) return std::unexpected(host.error());
                options.provider_host = *host;
            }
        } else if (flag == "--api-host") {
            auto host = parse_loopback(flag, value);
            if (!host) return std::unexpected(host.error());
            options.api_host = *host;
        } else if (flag == "--api-port") {
            auto port = parse_port(flag, value);
            if (!port) return std::unexpected(port.error());
            options.api_port = *port;
        } else if (flag == "--feed-port") {
            if (value == "0") {
                options.feed_port = 0;
            } else {
                auto port = parse_port(flag, value);
                if (!port) return std::unexpected(port.error());
                options.feed_port = *port;
            }
        } else if (flag == "--feed-cert") {
            options.feed_cert = value;
        } else if (flag == "--feed-key") {
            options.feed_key = value;
        } else if (flag == "--feed-package") {
            options.feed_package = value;
        } else if (flag == "--windows-feed-package") {
            options.windows_feed_package = value;
        } else if (flag == "--feed-version") {
            options.feed_version = value;
        } else if (flag == "--public-api-base") {
            options.public_api_base = value;
        } else if (flag == "--password") {
            if (value.empty()) return std::unexpected("--password needs a non-empty value");
            options.password = value;
        } else {
            return std::unexpected("unknown option: " + flag);
        }
    }
    if (!options.untrusted_host.empty() && options.untrusted_host == options.pages_host) {
        return std::unexpected("--untrusted-host must differ from --pages-host");
    }
    if (!options.provider_host.empty() &&
        (options.provider_host == options.pages_host || options.provider_host == options.untrusted_host)) {
        return std::unexpected("--provider-host must differ from --pages-host and --untrusted-host");
    }
    return options;
}

std::string provider_origin(const Options& options) {
    if (options.provider_host.empty()) return "";
    const auto& host = options.provider_host;
    return "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
           std::to_string(options.pages_port);
}

std::string api_base_for_pages(const Options& options) {
    if (!options.public_api_base.empty()) return options.public_api_base;
    return "http://localhost:" + std::to_string(options.api_port) + "/api/v1";
}

std::vector<std::string> page_origins(const Options& options) {
    const std::string port = ":" + std::to_string(options.pages_port);
    std::vector<std::string> origins = {"http://localhost" + port, "http://127.0.0.1" + port};
    const auto add = [&](const std::string& host) {
        const std::string origin = "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + port;
        for (const auto& known : origins) {
            if (known == origin) return;
        }
        origins.push_back(origin);
    };
    add(options.pages_host);
    if (!options.untrusted_host.empty()) add(options.untrusted_host);
    return origins;
}

}  // namespace kestrune::devservice
