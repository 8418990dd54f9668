// Command-line options of the dev service.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kestrune::devservice {

struct Options {
    std::string pages_host = "127.0.0.1";
    int pages_port = 3000;
    // The second, untrusted copy of the pages (same port); empty when turned off.
    std::string untrusted_host = "127.0.0.2";
    // The stand-in identity provider (same port); empty when turned off.
    std::string provider_host = "127.0.0.3";
    std::string api_host = "127.0.0.1";
    int api_port = 3001;
    // The API base the pages call; empty means http://localhost:<api_port>/api/v1.
    std::string public_api_base;
    // The password every account signs in with.
    std::string password = "dev";
    // The release feed over https; port 0 turns it off. The defaults are the
    // development build's keys and newer package, when it has them.
    std::string feed_host = "127.0.0.1";
    int feed_port = 3443;
    std::string feed_cert = KESTRUNE_DEVSERVICE_FEED_KEYS "/feed.pem";
    std::string feed_key = KESTRUNE_DEVSERVICE_FEED_KEYS "/feed.key";
    std::string feed_package = KESTRUNE_DEVSERVICE_FEED_PACKAGE;
    std::string feed_version = KESTRUNE_DEVSERVICE_FEED_VERSION;
    // The Windows feed's newer setup program, of the same version.
    std::string windows_feed_package = KESTRUNE_DEVSERVICE_WINDOWS_FEED_PACKAGE;
    // The test endpoints under /__test/ exist, and pages report to the service
    // and take actions from it (end-to-end tests).
    bool test_driver = false;
    // With test_driver: pages poll for actions. Off for measurements (benchmarks),
    // where the pages' polling would be counted as the program's own work.
    bool page_driver = true;
    // The start page and the timer page are static pages with no timers of
    // their own (benchmarks of the shell's own idle cost).
    bool static_pages = false;
    bool help = false;
};

inline constexpr const char* usage_text =
    "usage: kestrune_devservice [options]\n"
    "  --pages-host ADDR      loopback address of the pages (default 127.0.0.1)\n"
    "  --pages-port PORT      port of the pages (default 3000)\n"
    "  --untrusted-host ADDR  loopback address of the untrusted copy of the pages,\n"
    "                         \"none\" to turn it off (default 127.0.0.2)\n"
    "  --provider-host ADDR   loopback address of the stand-in identity provider,\n"
    "                         \"none\" to turn it off (default 127.0.0.3)\n"
    "  --api-host ADDR        loopback address of the REST API (default 127.0.0.1)\n"
    "  --api-port PORT        port of the REST API (default 3001)\n"
    "  --public-api-base URL  API base the pages call (default http://localhost:<api-port>/api/v1)\n"
    "  --password TEXT        the password of every account (default dev)\n"
    "  --feed-port PORT       port of the https release feed on 127.0.0.1, 0 for none (default 3443)\n"
    "  --feed-cert FILE       the feed's certificate (default: the development keys' feed.pem)\n"
    "  --feed-key FILE        the feed's private key (default: the development keys' feed.key)\n"
    "  --feed-package FILE    the newer release tarball; FILE.minisig and FILE.other.minisig beside it\n"
    "  --feed-version TEXT    the newer package's version\n"
    "  --windows-feed-package FILE  the newer Windows setup program; FILE.minisig and\n"
    "                         FILE.other.minisig beside it (default: the windows build's)\n"
    "  --test-driver          the test endpoints under /__test/, and pages that\n"
    "                         end-to-end tests drive\n"
    "  --no-page-driver       with --test-driver: pages are not driven (benchmarks)\n"
    "  --static-pages         the start page and the timer page are static, with no timers\n"
    "  --help                 this text\n"
    "Only loopback addresses are accepted.\n";

// Reads the arguments after the program name.
std::expected<Options, std::string> parse_options(std::span<const std::string> args);

// Whether the pages take actions from the tests and report to them.
inline bool drives_pages(const Options& options) { return options.test_driver && options.page_driver; }

// The API base the pages call.
std::string api_base_for_pages(const Options& options);

// The stand-in identity provider's origin, or empty when it is off.
std::string provider_origin(const Options& options);

// The origins of the pages, allowed to call the API from a browser.
std::vector<std::string> page_origins(const Options& options);

}  // namespace kestrune::devservice
