// The floor for the benchmarks: the least a WebKitGTK program of our shape
// costs. A 1280×800 window with one webview on the start page and a hidden
// (realized, unmapped) 440×840 window with a webview on the timer page, GPU
// off, one persistent web context under the same directories as the program's.
// Nothing else: no application object, no tray, no page bridge, no threads.
//
//   bench_floor [--main-url URL] [--popover-url URL]
//   bench_floor --seed-storage JSON [--main-url URL]   write localStorage items, then quit
//   bench_floor --dump-storage [--main-url URL]        print the page's localStorage as JSON, then quit
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The same directories the program keeps its web data in.
constexpr const char* identifier = "app.kestrune.desktop";

struct Options {
    std::string main_url = "http://localhost:3000/index.html";
    std::string popover_url = "http://localhost:3000/popover";
    std::string seed_storage;  // a JSON object of localStorage items
    bool dump_storage = false;
};

struct Floor {
    Options options;
    WebKitWebContext* context = nullptr;
    GtkWidget* main_window = nullptr;
    GtkWidget* main_view = nullptr;
    int status = 0;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--dump-storage") {
            options.dump_storage = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (flag == "--main-url")
            options.main_url = value;
        else if (flag == "--popover-url")
            options.popover_url = value;
        else if (flag == "--seed-storage")
            options.seed_storage = value;
        else
            return false;
    }
    return true;
}

WebKitWebContext* make_context() {
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), identifier, nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), identifier, nullptr);
    WebKitWebsiteDataManager* manager =
        webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    gchar* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager), cookies,
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    g_free(cookies);
    g_free(cache_dir);
    g_free(data_dir);
    return context;
}

GtkWidget* make_view(WebKitWebContext* context) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                              "user-content-manager", content, nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    return view;
}

GtkWidget* make_window(const char* title, int width, int height, GtkWidget* view) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show(view);
    return window;
}

// ---- the profile helpers (not part of what is measured) ----

void finish_with(Floor& floor, int status) {
    floor.status = status;
    gtk_main_quit();
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
    auto& floor = *static_cast<Floor*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value == nullptr) {
        std::fprintf(stderr, "bench_floor: script failed: %s\n", error ? error->message : "unknown error");
        if (error) g_error_free(error);
        finish_with(floor, 1);
        return;
    }
    gchar* text = jsc_value_to_string(value);
    std::printf("%s\n", text);
    std::fflush(stdout);
    g_free(text);
    g_object_unref(value);
    if (floor.options.dump_storage) {
        finish_with(floor, 0);
        return;
    }
    // localStorage reaches the disk from the network process a little later.
    g_timeout_add(
        1500,
        [](gpointer data) -> gboolean {
            finish_with(*static_cast<Floor*>(data), 0);
            return G_SOURCE_REMOVE;
        },
        &floor);
}

// Writes the items (a JSON object, handed over as an argument, never as code)
// into the page's localStorage, then answers with all of its items as JSON.
constexpr const char* storage_function = R"JS(
  if (items !== '') {
    for (const [key, value] of Object.entries(JSON.parse(items))) localStorage.setItem(key, String(value));
  }
  return JSON.stringify(Object.fromEntries(Object.keys(localStorage).map(k => [k, localStorage.getItem(k)])));
)JS";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto& floor = *static_cast<Floor*>(data);
    if (event != WEBKIT_LOAD_FINISHED) return;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "items", "s", floor.options.seed_storage.c_str());
    webkit_web_view_call_async_javascript_function(view, storage_function, -1, g_variant_dict_end(&arguments), nullptr,
                                                   nullptr, nullptr, on_script_done, &floor);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    std::fprintf(stderr, "bench_floor: %s did not load: %s\n", uri, error->message);
    finish_with(*static_cast<Floor*>(data), 1);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    Floor floor;
    if (!parse(argc, argv, floor.options)) {
        std::fputs("usage: bench_floor [--main-url URL] [--popover-url URL] [--seed-storage JSON | --dump-storage]\n",
                   stderr);
        return 2;
    }
    const bool profile_helper = floor.options.dump_storage || !floor.options.seed_storage.empty();

    // As the program: no DMA-BUF renderer, X11 only.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("bench_floor: no X11 display\n", stderr);
        return 1;
    }

    floor.context = make_context();
    floor.main_view = make_view(floor.context);
    floor.main_window = make_window("Kestrune floor", 1280, 800, floor.main_view);
    g_signal_connect(floor.main_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         static_cast<Floor*>(data)->main_window = nullptr;
                         if (gtk_main_level() > 0) gtk_main_quit();
                     }),
                     &floor);
    if (profile_helper) {
        g_signal_connect(floor.main_view, "load-changed", G_CALLBACK(on_load_changed), &floor);
        g_signal_connect(floor.main_view, "load-failed", G_CALLBACK(on_load_failed), &floor);
    }
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(floor.main_view), floor.options.main_url.c_str());
    gtk_window_present(GTK_WINDOW(floor.main_window));

    GtkWidget* popover_window = nullptr;
    if (!profile_helper) {
        GtkWidget* popover_view = make_view(floor.context);
        popover_window = make_window("Kestrune floor timer", 440, 840, popover_view);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(popover_view), floor.options.popover_url.c_str());
        gtk_widget_realize(popover_window);
        // The counterpart of the program's shortcut, for bench/shortcut.py:
        // SIGUSR1 shows the hidden timer window, and its close button hides it.
        g_signal_connect(popover_window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
        g_unix_signal_add(
            SIGUSR1,
            +[](gpointer window) -> gboolean {
                gtk_window_present(GTK_WINDOW(window));
                return G_SOURCE_CONTINUE;
            },
            popover_window);
    }

    gtk_main();

    // Closing the views ends their web processes before the context goes.
    if (popover_window != nullptr) gtk_widget_destroy(popover_window);
    if (floor.main_window != nullptr) gtk_widget_destroy(floor.main_window);
    g_object_unref(floor.context);
    return floor.status;
}
