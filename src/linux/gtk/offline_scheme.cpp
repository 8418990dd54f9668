// The offline page's own origin, "kestrune-offline://<label>/": a scheme of
// the web context that only the window it names may load. "/" is the page
// the core last gave the window, "/retry" asks for the window's page again
// (and shows the same page), "/icon.png" is the program's icon.
#include <cstring>
#include <string>

#include "bridge/offline_page.hpp"
#include "linux/gtk/desktop_files.hpp"
#include "linux/gtk/gtk_platform.hpp"

namespace kestrune::gtk {

namespace {

constexpr int icon_size = 128;

void finish_with(WebKitURISchemeRequest* request, GBytes* bytes, const char* content_type) {
    auto stream = ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(g_bytes_get_size(bytes)), content_type);
    g_bytes_unref(bytes);
}

void finish_not_found(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// The program's icon from the icon theme, as PNG; null when there is none.
GBytes* icon_png(const std::string& name) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), name.c_str(), icon_size,
                                                 GTK_ICON_LOOKUP_FORCE_SIZE, &error);
    if (pixbuf == nullptr) {
        if (error != nullptr) g_error_free(error);
        return nullptr;
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    const gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (saved == FALSE) {
        if (error != nullptr) g_error_free(error);
        return nullptr;
    }
    return g_bytes_new_take(buffer, size);
}

}  // namespace

void GtkPlatform::register_offline_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(
        context, platform::offline_page_scheme,
        [](WebKitURISchemeRequest* request, gpointer data) {
            static_cast<GtkPlatform*>(data)->answer_offline_request(request);
        },
        this, nullptr);
}

void GtkPlatform::answer_offline_request(WebKitURISchemeRequest* request) {
    // Only the window the URL names loads its offline page, and only while it has one.
    WebKitWebView* caller = webkit_uri_scheme_request_get_web_view(request);
    std::shared_ptr<WindowRecord> record;
    for (const auto& [label, candidate] : windows_)
        if (candidate->webview == caller) record = candidate;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (!record || record->offline_html.empty() || uri == nullptr || path == nullptr ||
        !std::string_view(uri).starts_with(bridge::offline_page_url(record->config.label))) {
        finish_not_found(request);
        return;
    }
    const std::string_view where = path;
    if (where == bridge::offline_icon_path) {
        if (GBytes* png = icon_png(icon_name(config_))) {
            finish_with(request, png, "image/png");
        } else {
            finish_not_found(request);
        }
        return;
    }
    if (where != "/" && where != bridge::offline_retry_path) {
        finish_not_found(request);
        return;
    }
    finish_with(request, g_bytes_new(record->offline_html.data(), record->offline_html.size()),
                "text/html; charset=utf-8");
    if (where == bridge::offline_retry_path && hooks_.offline_retry && !exiting_) {
        const std::string label = record->config.label;
        gtk::post_to_main([this, label] {
            if (!exiting_ && hooks_.offline_retry) hooks_.offline_retry(label);
        });
    }
}

}  // namespace kestrune::gtk
