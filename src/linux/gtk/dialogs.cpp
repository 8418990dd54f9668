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
    platform::DialogText text;
    std::vector<std::pair<std::string, int>> buttons;  // label, response, left to right
    int default_response;
};

// The message area's label that shows the secondary text (the second label in it).
GtkLabel* secondary_label(GtkMessageDialog* dialog) {
    GtkLabel* found = nullptr;
    int labels = 0;
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(dialog)));
    for (GList* child = children; child != nullptr; child = child->next)
        if (GTK_IS_LABEL(child->data) && ++labels == 2) found = GTK_LABEL(child->data);
    g_list_free(children);
    return found;
}

GtkWidget* make_dialog(GtkWindow* parent, const DialogSpec& spec) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(spec.text.kind),
                                               GTK_BUTTONS_NONE, "%s", spec.text.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), spec.text.title.c_str());
    if (!spec.text.secondary.empty()) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", spec.text.secondary.c_str());
        if (spec.text.secondary_selectable) {
            if (GtkLabel* label = secondary_label(GTK_MESSAGE_DIALOG(dialog))) gtk_label_set_selectable(label, TRUE);
        }
    }
    for (const auto& [label, response] : spec.buttons)
        gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), response);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), spec.default_response);
    // The default button also has the focus, so Enter answers with it (and a
    // selectable text, which could take the focus, does not).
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

support::Status GtkPlatform::message_dialog(const platform::DialogText& text) {
    DialogSpec spec{text, {{ok_label, GTK_RESPONSE_OK}}, GTK_RESPONSE_OK};
    (void)run_dialog(*this, [this] { return find("main") ? find("main")->window : nullptr; }, spec);
    return {};
}

support::Result<bool> GtkPlatform::ask_dialog(const platform::DialogText& text,
                                              const platform::QuestionButtons& buttons) {
    const int default_response =
        buttons.default_button == platform::DialogDefault::Yes ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_REJECT;
    DialogSpec spec{
        text, {{buttons.no_label, GTK_RESPONSE_REJECT}, {buttons.yes_label, GTK_RESPONSE_ACCEPT}}, default_response};
    const int response = run_dialog(*this, [this] { return find("main") ? find("main")->window : nullptr; }, spec);
    return response == GTK_RESPONSE_ACCEPT;
}

}  // namespace kestrune::gtk
