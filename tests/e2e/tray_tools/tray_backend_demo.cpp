// A small program around the real tray backend, for checking it by hand and
// from end-to-end tests: it builds the program's tray menu and icon, steps a
// running-timer display once a second from a worker thread (as the display
// loop does), and writes every menu and icon event to stdout, one line each.
//
//   tray_backend_demo [--icons DIR] [--still]
//
// Lines on stdin steer it: "hide", "show", "quit", "title TEXT",
// "tooltip TEXT", "text ITEM TEXT", "recreate" (builds the icon again under
// its id), "shown" (answers "shown yes" while a tray shows the icon, else
// "shown no"); each is answered with "done VERB". A click on "quit" hides the
// icon and exits 0.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "linux/gtk/main_thread.hpp"
#include "linux/tray/gtk_tray.hpp"

namespace {

using kestrune::gtk::GtkTray;
using kestrune::platform::MenuEntry;
using kestrune::platform::RgbaImage;
using kestrune::platform::TrayEvent;

constexpr const char* icon_id = "kestrune-tray";

// Flushes after each line because stdout to a pipe is block-buffered, and a test waiting for an
// event would not see it in time.
void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

const char* name_of(kestrune::platform::MouseButton button) {
    using kestrune::platform::MouseButton;
    return button == MouseButton::Left ? "left" : button == MouseButton::Right ? "right" : "middle";
}

const char* name_of(kestrune::platform::TrayEventKind kind) {
    using kestrune::platform::TrayEventKind;
    switch (kind) {
        case TrayEventKind::Click: return "click";
        case TrayEventKind::DoubleClick: return "double-click";
        case TrayEventKind::Enter: return "enter";
        case TrayEventKind::Move: return "move";
        case TrayEventKind::Leave: return "leave";
    }
    return "?";
}

// A file that can't be opened yields zero bytes, which go to decode_png like any other content. A
// decode failure is reported on stdout and the program carries on without that image.
std::optional<RgbaImage> load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), {}};
    auto image = kestrune::gtk::decode_png(png);
    if (!image) {
        say("decode-failed " + file.filename().string() + " " + image.error());
        return std::nullopt;
    }
    return *image;
}

// The tray is built and changed on the main thread; the worker only sends work there. `stopping`
// tells the worker to end, and `worker_done` tells main that it has.
struct Demo {
    GtkTray tray;
    std::optional<RgbaImage> idle;
    std::vector<RgbaImage> frames;
    std::atomic<bool> stopping{false};
    std::atomic<bool> worker_done{false};
    std::mutex mutex;
    std::condition_variable wake;

    void quit() {
        // A menu click, a stdin command and a signal can each ask to quit. Only the first gets
        // through, so "quit" is printed once and gtk_main_quit is called once.
        if (stopping.exchange(true)) return;
        tray.hide_all();
        say("quit");
        wake.notify_all();
        gtk_main_quit();
    }

    // Reports a failed tray call as an "error" line and goes on, so one failure does not end the
    // session.
    void check(const char* what, const kestrune::support::Status& status) {
        if (!status) say(std::string("error ") + what + " " + status.error());
    }

    // The menu comes first because the icon's spec refers to it by id; if the menu fails, no icon
    // is built.
    bool build() { return build_menu() && build_icon(); }

    bool build_menu() {
        const std::vector<std::tuple<const char*, std::string, bool>> items = {
            {"version", "Kestrune demo", false}, {"check-updates", "Check for updates…", true},
            {"open", "Open Kestrune", true},     {"quit", "Quit Kestrune", true},
            {"timer", "Start timer…", true},     {"timer-project", "No timer running", false},
        };
        for (const auto& [id, text, enabled] : items)
            if (const auto made = tray.create_menu_item(id, text, enabled); !made) {
                say(std::string("error menu item ") + id + " " + made.error());
                return false;
            }
        // This list sets the order in the menu, independent of the order in which the items were
        // created. Each id here must match one created above.
        const std::vector<MenuEntry> entries = {
            MenuEntry::item("timer"),   MenuEntry::item("timer-project"), MenuEntry::separator(),
            MenuEntry::item("version"), MenuEntry::item("check-updates"), MenuEntry::separator(),
            MenuEntry::item("open"),    MenuEntry::separator(),           MenuEntry::item("quit"),
        };
        if (const auto menu = tray.create_menu("kestrune-tray-menu", entries); !menu) {
            say("error menu " + menu.error());
            return false;
        }
        return true;
    }

    bool build_icon() {
        kestrune::platform::TrayIconSpec spec;
        spec.id = icon_id;
        spec.name = "Kestrune";
        // Empty when idle.png could not be decoded; the icon is then requested without an image.
        spec.icon = idle;
        spec.menu_id = "kestrune-tray-menu";
        spec.tooltip = "Kestrune";
        spec.title = "--:--";
        spec.on_menu_event = [this](const std::string& id) {
            say("menu " + id);
            // The click is reported before quitting, so the output reads "menu quit" and then
            // "quit".
            if (id == "quit") quit();
        };
        spec.on_icon_event = [](const TrayEvent& event) {
            char line[200];
            std::snprintf(line, sizeof line, "icon %s %s %s rect=%g,%g,%g,%g", name_of(event.kind),
                          name_of(event.button), event.button_up ? "up" : "down", event.rect.x, event.rect.y,
                          event.rect.width, event.rect.height);
            say(line);
        };
        if (const auto icon = tray.create_tray_icon(std::move(spec)); !icon) {
            say("error icon " + icon.error());
            return false;
        }
        return true;
    }

    // Like the display loop: a worker thread that sets the texts and the
    // frame through the main thread once a second.
    void run_worker() {
        unsigned tick = 0;
        std::unique_lock lock(mutex);
        // The wait returns false when a second passes without a stop, which makes one tick, and
        // true once `stopping` is set, which ends the loop.
        while (!wake.wait_for(lock, std::chrono::seconds(1), [this] { return stopping.load(); })) {
            // The mutex serves only the condition variable. It is released while the tick runs and
            // taken again below, because wait_for needs it held.
            lock.unlock();
            ++tick;
            // Minutes and zero-padded seconds: tick 65 gives "1:05".
            const std::string time =
                std::to_string(tick / 60) + ":" + (tick % 60 < 10 ? "0" : "") + std::to_string(tick % 60);
            kestrune::gtk::invoke_on_main([this, tick, time] {
                // quit may have run on the main thread after the worker's wait ended, so the flag
                // is read again before the hidden icon is touched.
                if (stopping) return;
                check("text", tray.set_menu_item_text("timer", "Stop — " + time));
                // The name contains characters that are special in markup, so a text wrongly
                // treated as markup would show up here.
                check("text", tray.set_menu_item_text("timer-project", "Demo_project <b>&"));
                check("title", tray.set_tray_title(icon_id, "▶ " + time));
                check("tooltip", tray.set_tray_tooltip(icon_id, "Kestrune — Demo_project <b>& · " + time));
                // Ticks start at 1 and frames at 0: with four frames, ticks 1 to 5 show frames 0,
                // 1, 2, 3 and 0. Without frames the icon stays as it is.
                if (!frames.empty()) check("icon", tray.set_tray_icon(icon_id, frames[(tick - 1) % frames.size()], ""));
                say("tick " + std::to_string(tick) + " frame " +
                    std::to_string(frames.empty() ? 0 : (tick - 1) % frames.size()));
            });
            lock.lock();
        }
        // Set before the post below, so that the main loop finds it true when the posted call
        // wakes it.
        worker_done = true;
        kestrune::gtk::post_to_main([] {});  // wake the main loop that waits for us
    }

    void command(const std::string& line) {
        const auto space = line.find(' ');
        // Without a space, `space` is npos and the whole line becomes the verb.
        const std::string verb = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (verb == "hide")
            check("hide", tray.set_tray_visible(icon_id, false));
        else if (verb == "show")
            check("show", tray.set_tray_visible(icon_id, true));
        else if (verb == "quit")
            quit();
        else if (verb == "recreate")
            (void)build_icon();
        else if (verb == "shown")
            say(tray.is_tray_icon_shown(icon_id) ? "shown yes" : "shown no");
        else if (verb == "title")
            check("title", tray.set_tray_title(icon_id, rest));
        else if (verb == "tooltip")
            check("tooltip", tray.set_tray_tooltip(icon_id, rest));
        else if (verb == "text") {
            // Only the first space separates the item from its text: "text timer Stop now" sets
            // item "timer" to "Stop now". Without a second word the text is set to empty.
            const auto split = rest.find(' ');
            check("text", tray.set_menu_item_text(rest.substr(0, split),
                                                  split == std::string::npos ? "" : rest.substr(split + 1)));
        } else if (!verb.empty())
            say("unknown " + verb);
        // Printed after failed and unknown commands too, so a test can wait for it after each line
        // it sends and look for "error" or "unknown" before it.
        say("done " + verb);
    }
};

// Handles one line per call on the main thread, so commands may use the tray directly.
gboolean on_stdin(GIOChannel* channel, GIOCondition condition, gpointer data) {
    auto* demo = static_cast<Demo*>(data);
    if (condition & G_IO_IN) {
        gchar* line = nullptr;
        gsize terminator = 0;
        if (g_io_channel_read_line(channel, &line, nullptr, &terminator, nullptr) == G_IO_STATUS_NORMAL && line) {
            // `terminator` is the index where the line ending starts, so this cuts the ending off
            // before the command is parsed.
            line[terminator] = '\0';
            demo->command(line);
            g_free(line);
            return G_SOURCE_CONTINUE;
        }
        // Reached when no full read succeeded; `line` may still be null here, which g_free
        // accepts.
        g_free(line);
    }
    return G_SOURCE_REMOVE;  // end of input: keep running until told otherwise
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path icons = KESTRUNE_TRAY_ICON_DIR;
    bool still = false;
    for (int i = 1; i < argc; ++i) {
        // The arguments are parsed before gtk_init sees them, so GTK's own options are refused
        // with the usage text as well.
        const std::string arg = argv[i];
        if (arg == "--icons" && i + 1 < argc)
            icons = argv[++i];
        else if (arg == "--still")
            still = true;
        else {
            std::fprintf(stderr, "usage: %s [--icons DIR] [--still]\n", argv[0]);
            return 2;
        }
    }
    gtk_init(&argc, &argv);
    // Marked before the worker exists, since the worker relies on invoke_on_main to reach this
    // thread.
    kestrune::gtk::mark_main_thread();

    // Lives on main's stack while the signal handlers, the stdin watch and the worker hold its
    // address, so the worker must be joined before main returns.
    Demo demo;
    demo.idle = load(icons / "idle.png");
    // A frame that fails to load is skipped and later ones move up, so the frame number in a
    // "tick" line is a position in the list, not always the file's number.
    for (int i = 0; i < 4; ++i)
        if (auto frame = load(icons / ("frame" + std::to_string(i) + ".png"))) demo.frames.push_back(std::move(*frame));
    if (!demo.build()) return 1;

    // GLib runs this callback from the main loop and not inside the signal handler, so quit may
    // call GTK and take its time. The same holds for SIGINT below.
    g_unix_signal_add(
        SIGTERM,
        [](gpointer d) {
            static_cast<Demo*>(d)->quit();
            return G_SOURCE_REMOVE;
        },
        &demo);
    g_unix_signal_add(
        SIGINT,
        [](gpointer d) {
            static_cast<Demo*>(d)->quit();
            return G_SOURCE_REMOVE;
        },
        &demo);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, &demo);
    // The watch keeps its own reference to the channel, so this one can be dropped at once.
    g_io_channel_unref(input);

    std::thread worker;
    if (still)
        demo.worker_done = true;
    else
        worker = std::thread([&demo] { demo.run_worker(); });
    say("ready");
    // After quit ends this loop, the worker may still have sent a call to the main thread. Events
    // are therefore processed until `worker_done` is set, and only then is the thread joined.
    gtk_main();
    while (!demo.worker_done) g_main_context_iteration(nullptr, TRUE);
    // With --still no thread was started, and joining an empty std::thread would throw.
    if (worker.joinable()) worker.join();
    return 0;
}
