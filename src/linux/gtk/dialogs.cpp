// Message and question dialogs. The dialog runs on the main thread; a worker
// that asks waits for the answer, the main thread itself never waits on a
// worker (called there, the dialog runs its own loop).
#include <future>

#include "linux/gtk/gtk_platform.hpp"

namespace kestrune::gtk {

namespace {

constexpr const char* ok_label = "_OK";

GtkMessageType message_type(platform::DialogKind kind) {
    switch (kind) {
        case platform::DialogKind::Info: return GTK_MESSAGE_INFO;
        case platform::DialogKind::Warning: return GTK_MESSAGE_WARNING;
        case platform::DialogKind::Error: return GTK_MESSAGE_ERROR;
    }
    return GTK_MESSAGE_INFO;
}

struct DialogSpec {
    std::string title;
    std::string text;
    platform::DialogKind kind;
    std::vector<std::pair<std::string, int>> buttons;  // label, response
    int default_response;
};

GtkWidget* make_dialog(GtkWindow* parent, const DialogSpec& spec) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(spec.kind),
                                               GTK_BUTTONS_NONE, "%s", spec.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
    for (const auto& [label, response] : spec.buttons)
        gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), response);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), spec.default_response);
    // The default button also has the focus, so Enter answers with it.
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), spec.default_response))
        gtk_widget_grab_focus(button);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    return dialog;
}

// Runs the dialog and returns the response (GTK_RESPONSE_DELETE_EVENT when closed by its window button).
int run_dialog(GtkPlatform&, const std::function<GtkWindow*()>& parent_of, const DialogSpec& spec) {
    if (is_main_thread()) {
        GtkWidget* dialog = make_dialog(parent_of(), spec);
        const int response = gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        return response;
    }
    auto answer = std::make_shared<std::promise<int>>();
    auto future = answer->get_future();
    // Once the main loop has ended no dialog can show: that counts as closed by its window button.
    const bool posted = post_or_drop(
        [answer, parent_of, spec] {
            GtkWidget* dialog = make_dialog(parent_of(), spec);
            connect<void(GtkDialog*, int)>(dialog, "response", [answer](GtkDialog* dialog, int response) {
                answer->set_value(response);
                gtk_widget_destroy(GTK_WIDGET(dialog));
            });
            gtk_window_present(GTK_WINDOW(dialog));
        },
        [answer] { answer->set_value(GTK_RESPONSE_DELETE_EVENT); });
    if (!posted) return GTK_RESPONSE_DELETE_EVENT;
    return future.get();
}

}  // namespace

support::Status GtkPlatform::message_dialog(const std::string& title, const std::string& text,
                                            platform::DialogKind kind) {
    DialogSpec spec{title, text, kind, {{ok_label, GTK_RESPONSE_OK}}, GTK_RESPONSE_OK};
    (void)run_dialog(*this, [this] { return find("main") ? find("main")->window : nullptr; }, spec);
    return {};
}

support::Result<bool> GtkPlatform::ask_dialog(const std::string& title, const std::string& text,
                                              platform::DialogKind kind, const std::string& yes_label,
                                              const std::string& no_label) {
    DialogSpec spec{
        title, text, kind, {{no_label, GTK_RESPONSE_REJECT}, {yes_label, GTK_RESPONSE_ACCEPT}}, GTK_RESPONSE_ACCEPT};
    const int response = run_dialog(*this, [this] { return find("main") ? find("main")->window : nullptr; }, spec);
    return response == GTK_RESPONSE_ACCEPT;
}

}  // namespace kestrune::gtk
