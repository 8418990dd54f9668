#include "windows/proxy_list.hpp"

#include <charconv>
#include <optional>
#include <vector>

#include "support/text.hpp"

namespace kestrune::windows {

namespace {

std::vector<std::string_view> split_entries(std::string_view list, std::string_view separators) {
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t end = list.find_first_of(separators, start);
        const std::size_t stop = end == std::string_view::npos ? list.size() : end;
        if (stop > start) entries.push_back(list.substr(start, stop - start));
        start = stop + 1;
    }
    return entries;
}

// "host", "host:port", "[v6]", "[v6]:port": the host and the port text (empty when none).
std::optional<std::pair<std::string_view, std::string_view>> split_host_port(std::string_view server) {
    if (server.starts_with("[")) {
        const std::size_t close = server.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view rest = server.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(":")) return std::nullopt;
        return std::pair{server.substr(0, close + 1), rest.empty() ? rest : rest.substr(1)};
    }
    const std::size_t colon = server.rfind(':');
    if (colon == std::string_view::npos) return std::pair{server, std::string_view()};
    return std::pair{server.substr(0, colon), server.substr(colon + 1)};
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

struct ListEntry {
    std::string key;  // the scheme it serves ("" for all)
    std::string proxy;
};

// One list entry as the client's proxy URL; none when it is malformed or of a kind the client cannot use.
std::optional<ListEntry> parse_entry(std::string_view entry) {
    ListEntry out;
    if (const std::size_t equals = entry.find('='); equals != std::string_view::npos) {
        out.key = support::ascii_lower(std::string(entry.substr(0, equals)));
        entry = entry.substr(equals + 1);
    }
    // Without a scheme of its own, an entry for "socks" is a SOCKS 4 proxy, any other an HTTP one.
    std::string kind = out.key == "socks" ? "socks4" : "http";
    if (const std::size_t sep = entry.find("://"); sep != std::string_view::npos) {
        kind = support::ascii_lower(std::string(entry.substr(0, sep)));
        entry = entry.substr(sep + 3);
        if (kind == "socks") kind = "socks4";
    }
    if (kind != "http" && kind != "https" && kind != "socks4" && kind != "socks4a" && kind != "socks5" &&
        kind != "socks5h")
        return std::nullopt;
    while (entry.ends_with("/")) entry.remove_suffix(1);
    const auto parts = split_host_port(entry);
    if (!parts || parts->first.empty() || parts->first == "[]") return std::nullopt;
    const auto [host, port_text] = *parts;
    if (host.find_first_of("/@?#") != std::string_view::npos) return std::nullopt;
    std::uint16_t port = kind == "http" ? 80 : kind == "https" ? 443 : 1080;
    if (!port_text.empty()) {
        const auto parsed = parse_port(port_text);
        if (!parsed) return std::nullopt;
        port = *parsed;
    }
    out.proxy = kind + "://" + support::ascii_lower(std::string(host)) + ":" + std::to_string(port);
    return out;
}

// `text` against a pattern whose "*" stands for any run of characters (both lower case).
bool wildcard_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool entry_bypasses(std::string_view entry, const ProxyTarget& target) {
    const std::string lowered = support::ascii_lower(std::string(entry));
    std::string_view pattern = lowered;
    if (pattern == "<local>") return target.host.find('.') == std::string::npos && !target.host.starts_with("[");
    if (pattern.starts_with("<")) return false;  // no other special entries here
    if (const std::size_t sep = pattern.find("://"); sep != std::string_view::npos) {
        if (pattern.substr(0, sep) != target.scheme) return false;
        pattern = pattern.substr(sep + 3);
    }
    const auto parts = split_host_port(pattern);
    if (!parts || parts->first.empty()) return false;
    // A pattern's ":port" is only a port when it is a number: "*:*" or an IPv6 address without brackets is a host.
    std::string_view host = parts->first;
    if (!parts->second.empty()) {
        if (const auto port = parse_port(parts->second)) {
            if (*port != target.port) return false;
        } else if (parts->second != "*") {
            host = pattern;
        }
    }
    return wildcard_match(host, target.host);
}

}  // namespace

std::string proxy_from_list(std::string_view proxies, const ProxyTarget& target) {
    std::optional<std::string> for_all;
    std::optional<std::string> socks;
    for (const std::string_view text : split_entries(proxies, "; \t\r\n")) {
        auto entry = parse_entry(text);
        if (!entry) continue;
        if (entry->key == target.scheme) return entry->proxy;
        if (entry->key.empty() && !for_all) for_all = entry->proxy;
        if (entry->key == "socks" && !socks) socks = entry->proxy;
    }
    if (for_all) return *for_all;
    if (socks) return *socks;
    return {};
}

bool bypassed(std::string_view bypass, const ProxyTarget& target) {
    for (const std::string_view entry : split_entries(bypass, "; ,\t\r\n"))
        if (entry_bypasses(entry, target)) return true;
    return false;
}

std::string proxy_for_target(std::string_view proxies, std::string_view bypass, const ProxyTarget& target) {
    if (bypassed(bypass, target)) return {};
    return proxy_from_list(proxies, target);
}

}  // namespace kestrune::windows
