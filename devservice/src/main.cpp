// The dev service: the development pages on http://localhost:3000/ (and an
// untrusted copy on 127.0.0.2), the REST API on http://localhost:3001/api/v1,
// a health probe at /health, and, with --test-driver only, test switches
// under /__test/. Loopback only.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "api_routes.hpp"
#include "listener.hpp"
#include "options.hpp"
#include "page_routes.hpp"
#include "request_logging.hpp"
#include "service_routes.hpp"
#include "services.hpp"
#include "sign_in_routes.hpp"
#include "test_routes.hpp"

using namespace kestrune::devservice;

namespace {

// Puts brackets around an IPv6 address, recognised by its colon, so that a port can follow it: ::1
// becomes [::1].
std::string url_host(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

// Puts the whole set of page routes on the listener's current server. It runs at start and again
// from pages_listening when a new server replaces the old one, so a route added elsewhere would be
// lost on a restart. An untrusted listener gets neither the health probe nor the test control
// routes.
void configure_pages(Listener& listener, Services& services, bool trusted) {
    log_requests(*listener.server, services, listener.name);
    answer_unknown_routes_with_json(*listener.server);
    add_page_routes(*listener.server, services, listener.name);
    add_test_page_routes(*listener.server, services, listener.name);  // only with --test-driver
    if (!trusted) return;
    add_health_route(*listener.server, services);
    if (services.options.test_driver) add_test_control_routes(*listener.server, services);
}

void configure_api(Listener& listener, Services& services) {
    log_requests(*listener.server, services, listener.name);
    answer_unknown_routes_with_json(*listener.server);
    add_api_routes(*listener.server, services);
    add_browser_sign_in_routes(*listener.server, services);
    add_health_route(*listener.server, services);
    // The control routes are on this listener as well as on the pages one, so they can still be
    // reached after pages_listening(false) has stopped the pages.
    if (services.options.test_driver) add_test_control_routes(*listener.server, services);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto options = parse_options(args);
    if (!options) {
        std::fprintf(stderr, "devservice: %s\n%s", options.error().c_str(), usage_text);
        // Exit codes: 2 for a bad command line, 1 when a listener cannot start, 0 after --help or
        // a stop signal.
        return 2;
    }
    if (options->help) {
        std::fputs(usage_text, stdout);
        return 0;
    }

    // SIGINT and SIGTERM are taken by sigwait below; threads inherit the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // This must come before the first thread starts. A thread with these signals unblocked could
    // receive one and end the process by the default action, skipping the orderly stop at the end
    // of main.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Writing to a connection the peer has closed would otherwise end the process; with the signal
    // ignored, the write just fails.
    signal(SIGPIPE, SIG_IGN);

    Services services;
    // Set before any routes are added, because the configure functions choose routes by these
    // options.
    services.options = *options;

    // A list keeps its elements in place as it grows. The references taken below, such as pages,
    // and the one each serving thread captures would dangle if a vector moved its elements.
    std::list<Listener> listeners;
    auto& pages = listeners.emplace_back();
    pages.name = "pages";
    pages.host = options->pages_host;
    pages.port = options->pages_port;
    configure_pages(pages, services, true);
    if (!options->untrusted_host.empty()) {
        auto& untrusted = listeners.emplace_back();
        untrusted.name = "pages-untrusted";
        untrusted.host = options->untrusted_host;
        untrusted.port = options->pages_port;
        configure_pages(untrusted, services, false);
    }
    if (!options->provider_host.empty()) {
        auto& provider = listeners.emplace_back();
        provider.name = "provider";
        provider.host = options->provider_host;
        provider.port = options->pages_port;
        log_requests(*provider.server, services, provider.name);
        add_provider_routes(*provider.server, services);
    }
    if (options->feed_port != 0) {
        // Without a readable certificate and key only the feed is left out; the other listeners
        // still start.
        if (access(options->feed_cert.c_str(), R_OK) != 0 || access(options->feed_key.c_str(), R_OK) != 0) {
            std::fprintf(stderr,
                         "devservice: no release feed (no certificate at %s; scripts/make_dev_keys.sh makes one)\n",
                         options->feed_cert.c_str());
        } else {
            auto& feed = listeners.emplace_back();
            feed.name = "feed";
            feed.host = options->feed_host;
            feed.port = options->feed_port;
            feed.scheme = "https";
            // Replaces the plain HTTP server a Listener starts with, so it must happen before
            // routes are added.
            feed.server = std::make_unique<httplib::SSLServer>(options->feed_cert.c_str(), options->feed_key.c_str());
            log_requests(*feed.server, services, feed.name);
            add_feed_routes(*feed.server, services);
        }
    }
    auto& api = listeners.emplace_back();
    api.name = "api";
    api.host = options->api_host;
    api.port = options->api_port;
    configure_api(api, services);

    std::mutex pages_mutex;
    // Stops the pages listener, or starts it again on a new server that needs all its routes added
    // once more. The stop joins the old thread, which lets the restart assign a new one. The lock
    // makes concurrent calls take turns.
    services.pages_listening = [&](bool listening) -> std::expected<void, std::string> {
        std::scoped_lock lock(pages_mutex);
        if (!listening) {
            stop_listener(pages);
            return {};
        }
        pages.server = std::make_unique<httplib::Server>();
        configure_pages(pages, services, true);
        return start_listener(pages);
    };

    for (auto& listener : listeners) {
        if (auto started = start_listener(listener); !started) {
            std::fprintf(stderr, "devservice: %s\n", started.error().c_str());
            shut_down(services.switches);
            // This covers listeners that never started too: stop_listener joins a thread only if
            // there is one.
            for (auto& other : listeners) stop_listener(other);
            return 1;
        }
    }
    for (const auto& listener : listeners) {
        std::fprintf(stderr, "devservice: %s on %s://%s:%d/\n", listener.name.c_str(), listener.scheme.c_str(),
                     url_host(listener.host).c_str(), listener.port);
    }
    std::fprintf(stderr, "devservice: pages call the API at %s%s\n", api_base_for_pages(*options).c_str(),
                 options->test_driver ? "; test driver on" : "");
    std::fprintf(stderr, "devservice: ready\n");
    std::fflush(stderr);

    int signal_number = 0;
    // The main thread sleeps here while the listeners' threads serve. sigwait takes the blocked
    // signal itself, so no handler runs and the code below is ordinary code.
    sigwait(&stop_signals, &signal_number);
    std::fprintf(stderr, "devservice: stopping (signal %d)\n", signal_number);
    shut_down(services.switches);
    // Joins the serving threads before services and the listeners, which their routes use by
    // reference, go out of scope.
    for (auto& listener : listeners) stop_listener(listener);
    return 0;
}
