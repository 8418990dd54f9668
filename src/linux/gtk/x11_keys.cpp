/*
 * Turns accelerator strings into keycode and modifier pairs, grabs and releases them on the X root
 * window, and passes key events to one process-wide handler. key_grab_of yields the KeyGrab that
 * grab_key and ungrab_key take, and both expand it through lock_variants so that they cover the
 * same modifier sets. filter_keys takes the lock bits out of incoming events, so that they can be
 * compared with the KeyGrab that was asked for. Grabbing alone reports nothing: watch_grabbed_keys
 * has to install the handler.
 */
#include "linux/gtk/x11_keys.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <array>
#include <vector>

namespace kestrune::gtk {

namespace {

Display* x_display() {
    GdkDisplay* display = gdk_display_get_default();
    // The X macros are valid only for an X11 display, so another GDK backend counts as no display.
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return GDK_DISPLAY_XDISPLAY(display);
}

unsigned num_lock_mask(Display* display) { return XkbKeysymToModifiers(display, XK_Num_Lock); }

// The same combination with every state of Caps Lock and Num Lock.
std::vector<unsigned> lock_variants(Display* display, unsigned modifiers) {
    const unsigned num_lock = num_lock_mask(display);
    std::vector<unsigned> variants{modifiers, modifiers | LockMask};
    // X matches a grab's modifiers exactly, hence one grab per lock state. With Num Lock on Mod2
    // (16), Ctrl (4) gives 4, 6, 20 and 22; with no separate Num Lock bit, the first two suffice.
    if (num_lock != 0 && num_lock != LockMask) {
        variants.push_back(modifiers | num_lock);
        variants.push_back(modifiers | num_lock | LockMask);
    }
    return variants;
}

const char* x_error_name(int code) {
    switch (code) {
        case BadAccess: return "BadAccess";
        case BadValue: return "BadValue";
        case BadWindow: return "BadWindow";
        default: return "an X error";
    }
}

std::function<void(const KeyGrab&, bool)>& key_handler() {
    static std::function<void(const KeyGrab&, bool)> handler;
    return handler;
}

GdkFilterReturn filter_keys(GdkXEvent* raw, GdkEvent*, gpointer) {
    const auto* event = static_cast<XEvent*>(raw);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    Display* display = event->xkey.display;
    const unsigned relevant = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
    // The state also carries pointer button and layout group bits, which the mask removes. Ctrl
    // with Num Lock on Mod2 arrives as 20 and is reported as 4.
    const unsigned modifiers = event->xkey.state & relevant & ~(LockMask | num_lock_mask(display));
    if (key_handler()) key_handler()({event->xkey.keycode, modifiers}, event->type == KeyPress);
    return GDK_FILTER_CONTINUE;
}

}  // namespace

std::expected<KeyGrab, std::string> key_grab_of(const std::string& accelerator) {
    Display* display = x_display();
    if (display == nullptr) return std::unexpected("global shortcuts need an X11 display");
    guint keyval = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers);
    if (keyval == 0) return std::unexpected("the key of " + accelerator + " is unknown");
    // Super is a virtual modifier: learn which real one (usually Mod4) carries it.
    const unsigned real_mask = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
    // Kept to see whether the mapping adds a real bit: "<Super>t" starts with 0 and becomes Mod4
    // on a usual keymap. If nothing was added, the fallback below applies.
    const unsigned before = static_cast<unsigned>(modifiers) & real_mask;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    gdk_keymap_map_virtual_modifiers(keymap, &modifiers);
    unsigned real = static_cast<unsigned>(modifiers) & real_mask;
    // A keymap without a Super modifier: Mod4 is where it lives on every usual layout.
    if ((modifiers & GDK_SUPER_MASK) && real == before) real |= Mod4Mask;
    // Looked up in the current keyboard mapping; 0 means that no key produces this keysym.
    const KeyCode keycode = XKeysymToKeycode(display, static_cast<KeySym>(keyval));
    if (keycode == 0) return std::unexpected(std::string("this keyboard has no ") + gdk_keyval_name(keyval) + " key");
    return KeyGrab{keycode, real};
}

std::expected<void, std::string> grab_key(const KeyGrab& grab) {
    Display* display = x_display();
    if (display == nullptr) return std::unexpected("global shortcuts need an X11 display");
    GdkDisplay* gdk_display = gdk_display_get_default();
    const Window root = DefaultRootWindow(display);
    const auto variants = lock_variants(display, grab.modifiers);

    // Without the trap, GDK's X error handler would end the program when a grab is refused.
    gdk_x11_display_error_trap_push(gdk_display);
    for (const unsigned modifiers : variants)
        XGrabKey(display, static_cast<int>(grab.keycode), modifiers, root, False, GrabModeAsync, GrabModeAsync);
    const int error = gdk_x11_display_error_trap_pop(gdk_display);  // waits for the server's answers
    if (error == 0) return {};

    // Take back whichever variants we did get: half a grab would work only
    // with some lock states.
    ungrab_key(grab);
    if (error == BadAccess) return std::unexpected("another program holds that key combination (BadAccess)");
    return std::unexpected(std::string("the X server refused the key grab (") + x_error_name(error) + ")");
}

void ungrab_key(const KeyGrab& grab) {
    Display* display = x_display();
    if (display == nullptr) return;
    GdkDisplay* gdk_display = gdk_display_get_default();
    const Window root = DefaultRootWindow(display);
    gdk_x11_display_error_trap_push(gdk_display);
    // Variants that were not granted are released too; X ignores those, which lets grab_key use
    // this after a partial failure.
    for (const unsigned modifiers : lock_variants(display, grab.modifiers))
        XUngrabKey(display, static_cast<int>(grab.keycode), modifiers, root);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

void watch_grabbed_keys(std::function<void(const KeyGrab& key, bool pressed)> on_key) {
    // Read before the assignment below, which makes the handler non-empty; later calls then swap
    // the handler without adding a second filter.
    const bool first = !key_handler();
    key_handler() = std::move(on_key);
    if (first) gdk_window_add_filter(gdk_get_default_root_window(), filter_keys, nullptr);
}

}  // namespace kestrune::gtk
