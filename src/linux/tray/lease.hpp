// A guard for C callbacks that may arrive after their owner is gone: the
// owner hands out tokens, a callback resolves its token to the owner (or to
// nullptr once the owner revoked the lease) and GLib drops the token with the
// callback's destroy notify.
#pragma once

#include <glib.h>

#include <memory>

namespace kestrune::gtk::tray {

template <typename Owner>
class Lease {
public:
    explicit Lease(Owner* owner) : cell_(std::make_shared<Owner*>(owner)) {}
    ~Lease() { revoke(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // Makes every outstanding token resolve to nullptr.
    void revoke() {
        if (cell_) *cell_ = nullptr;
    }

    gpointer token() const { return new std::weak_ptr<Owner*>(cell_); }

    static Owner* resolve(gpointer token) {
        const auto cell = static_cast<std::weak_ptr<Owner*>*>(token)->lock();
        return cell ? *cell : nullptr;
    }
    static void drop(gpointer token) { delete static_cast<std::weak_ptr<Owner*>*>(token); }
    static void drop_closure(gpointer token, GClosure*) { drop(token); }

private:
    std::shared_ptr<Owner*> cell_;
};

}  // namespace kestrune::gtk::tray
