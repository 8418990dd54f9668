// Which URLs the shell hands to other programs, and which arguments are deep links.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::support {

// The arguments whose URL scheme (as the URL parser reports it) is one of `schemes`, in order.
std::vector<std::string> deep_links_among(const std::vector<std::string>& args,
                                          const std::vector<std::string>& schemes);

// The deep links a program was started with: those among its arguments after
// its own path (argv[0]).
std::vector<std::string> deep_links_of_command_line(const std::vector<std::string>& argv,
                                                    const std::vector<std::string>& schemes);

// The arguments a restart passes on: those after the program's own path
// (argv[0]), without what belonged to the first start only (deep links and
// "--autostart").
std::vector<std::string> restart_arguments(const std::vector<std::string>& argv,
                                           const std::vector<std::string>& schemes);

// The payload of the deep-link event: the links as a JSON array.
std::string deep_link_payload(const std::vector<std::string>& links);

// True for the URLs the shell may hand to the system's handlers on a page's
// behalf: http, https, mailto and tel. Files, custom schemes and anything
// that could start a program are refused.
bool is_openable_url(std::string_view url);

// The URL to hand over, as the URL parser writes it back (what was checked is
// what is opened), or none when it may not be opened.
std::optional<std::string> openable_url(std::string_view url);

}  // namespace kestrune::support
