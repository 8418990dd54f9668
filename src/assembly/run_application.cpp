#include "assembly/lifecycle.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/log.hpp"
#include "app/permissions.hpp"
#include "assembly/browser_args.hpp"
#include "assembly/command_line.hpp"
#include "bridge/commands.hpp"
#include "bridge/page_load.hpp"
#include "bridge/page_retry.hpp"
#include "bridge/zoom.hpp"
#include "popover/shortcut.hpp"
#include "support/thread.hpp"

namespace kestrune::app {

namespace {

constexpr std::size_t config_stack_size = 8 * 1024 * 1024;

// The configuration is large; it is built on a short-lived thread with a big
// stack, as the start-up has always done.
std::optional<Config> build_config_on_big_stack() {
    struct Job {
        std::optional<Config> config;
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, config_stack_size);
    pthread_t thread;
    const auto body = [](void* raw) -> void* {
        support::set_current_thread_name("config");
        auto* job = static_cast<Job*>(raw);
        try {
            job->config = build_config();
        } catch (...) {
            std::fputs("the compiled-in configuration could not be built\n", stderr);
            std::_Exit(101);
        }
        return nullptr;
    };
    if (pthread_create(&thread, &attributes, body, &job) != 0) {
        pthread_attr_destroy(&attributes);
        return std::nullopt;
    }
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    return std::move(job.config);
}

// Everything the application handle refers to, owned together.
struct ProcessRecords {
    ProcessRecords(Config c, platform::Platform& platform, std::vector<std::string> args, support::Spawner spawn)
        : config(std::move(c)), app{platform, config, state, clock, std::move(args), std::move(spawn)} {}
    Config config;
    AppState state;
    support::SystemClock clock;
    App app;
};

void keep_for_process_lifetime(std::unique_ptr<ProcessRecords> records) {
    static std::vector<std::unique_ptr<ProcessRecords>>* kept = new std::vector<std::unique_ptr<ProcessRecords>>();
    kept->push_back(std::move(records));
}

}  // namespace

std::vector<platform::FacilitySettings> facility_registrations(const Config& config) {
    using platform::FacilityKind;
    const auto plain = [](FacilityKind kind) {
        platform::FacilitySettings settings;
        settings.kind = kind;
        return settings;
    };
    std::vector<platform::FacilitySettings> list;
    list.push_back(plain(FacilityKind::SingleInstance));
    list.push_back(plain(FacilityKind::ShellOpen));
    list.push_back(plain(FacilityKind::DeepLink));
    list.push_back(plain(FacilityKind::Autostart));
    list.back().launch_args = {"--autostart"};
    list.push_back(plain(FacilityKind::WindowPositioner));
    list.push_back(plain(FacilityKind::Dialogs));
    list.push_back(plain(FacilityKind::Updater));
    list.back().updater_endpoint = config.updater_endpoint;
    list.back().updater_pubkey = config.updater_pubkey;
    list.back().updater_ca_file = config.updater_ca_file;
    list.push_back(plain(FacilityKind::WindowState));
    list.back().skip_initial_restore = {"popover"};
    list.push_back(plain(FacilityKind::GlobalShortcut));
    return list;
}

platform::Hooks make_hooks(App& app) {
    platform::Hooks hooks;
    hooks.page_load = [&app](const std::string& label) { bridge::on_page_load(app, label); };
    hooks.page_load_outcome = [&app](const std::string& label, const platform::PageLoadOutcome& outcome) {
        bridge::on_page_load_outcome(app, label, outcome);
    };
    hooks.offline_retry = [&app](const std::string& label) { bridge::retry_page_now(app, label); };
    hooks.menu_event = [&app](const std::string& id) { bridge::on_app_menu_event(app, id); };
    hooks.command = [&app](const platform::CommandCall& call, platform::CommandResponder respond) {
        return bridge::dispatch_desktop_command(app, call, std::move(respond));
    };
    hooks.setup = [&app] { setup_application(app); };
    hooks.run_event = [&app](const platform::RunEvent& event) { return on_run_event(app, event); };
    hooks.second_instance = [&app](const std::vector<std::string>& argv, const std::string& cwd) {
        on_second_instance(app, argv, cwd);
    };
    hooks.shortcut = [&app](const std::string& shortcut, platform::ShortcutState state) {
        popover::on_global_shortcut(app, shortcut, state);
    };
    hooks.page_permission = [&app](const std::string& label, const std::string& url, const std::string& operation) {
        return page_operation_allowed(app.config.permissions, label, url, operation);
    };
    hooks.log = [&app](const std::string& message) { log_line(app, message); };
    return hooks;
}

int run_application(platform::Platform& platform, std::vector<std::string> args, support::Spawner spawn,
                    std::optional<std::string> version) {
    // --help and --version answer at once: no display, no session bus and no
    // hand-off to a running instance.
    switch (parse_command_line(args)) {
        case CommandLineAction::PrintHelp: std::fputs(help_text().c_str(), stdout); return 0;
        case CommandLineAction::PrintVersion: std::fputs(version_text().c_str(), stdout); return 0;
        case CommandLineAction::Start: break;
    }
    if (const auto applied = apply_browser_arguments(); !applied) {
        std::fprintf(stderr, "%s\n", applied.error().c_str());
        return 1;
    }

    std::optional<Config> config = build_config_on_big_stack();
    if (!config) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        return 1;
    }
    if (version) {
        config->version = *version;
        config->shell.version = *version;
    }

    // The application handle lives as long as the process: worker threads are
    // never joined and may still run while the process exits, so it is never
    // destroyed once the shell runs.
    auto process = std::make_unique<ProcessRecords>(std::move(*config), platform, std::move(args), std::move(spawn));
    App& app = process->app;

    for (const auto& facility : facility_registrations(app.config)) platform.register_facility(facility);
    platform.set_hooks(make_hooks(app));

    if (const auto built = platform.build(app.config.shell); !built) {
        std::fprintf(stderr, "%s: %s\n", building_failed_message, built.error().c_str());
        return 1;
    }
    keep_for_process_lifetime(std::move(process));
    return platform.run();
}

}  // namespace kestrune::app
