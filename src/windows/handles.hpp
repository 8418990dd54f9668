// Owners for what Windows hands out: each releases its handle, icon, key,
// menu or COM reference exactly once, when it goes.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <utility>

namespace kestrune::windows {

// One owner per kind of handle; `Close` is the call that gives it back.
template <typename H, auto Close, H Invalid = H{}>
class Owned {
public:
    Owned() = default;
    explicit Owned(H handle) : handle_(handle) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, Invalid)) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(std::exchange(other.handle_, Invalid));
        return *this;
    }
    ~Owned() { reset(); }

    H get() const { return handle_; }
    explicit operator bool() const { return handle_ != Invalid; }
    H release() { return std::exchange(handle_, Invalid); }
    void reset(H handle = Invalid) {
        if (handle_ != Invalid) (void)Close(handle_);
        handle_ = handle;
    }

private:
    H handle_ = Invalid;
};

inline BOOL close_handle(HANDLE handle) { return ::CloseHandle(handle); }
inline BOOL destroy_icon(HICON icon) { return ::DestroyIcon(icon); }
inline BOOL destroy_menu(HMENU menu) { return ::DestroyMenu(menu); }
inline BOOL destroy_window(HWND window) { return ::DestroyWindow(window); }
inline BOOL delete_object(HGDIOBJ object) { return ::DeleteObject(object); }
inline LONG close_key(HKEY key) { return ::RegCloseKey(key); }

using UniqueHandle = Owned<HANDLE, close_handle>;  // events, mutexes, threads, processes
using UniqueIcon = Owned<HICON, destroy_icon>;
using UniqueMenu = Owned<HMENU, destroy_menu>;
using UniqueWindow = Owned<HWND, destroy_window>;
using UniqueBitmap = Owned<HGDIOBJ, delete_object>;
using UniqueKey = Owned<HKEY, close_key>;

// A COM interface pointer that holds one reference.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr& other) : ptr_(other.ptr_) {
        if (ptr_ != nullptr) ptr_->AddRef();
    }
    ComPtr& operator=(const ComPtr& other) {
        ComPtr copy(other);
        std::swap(ptr_, copy.ptr_);
        return *this;
    }
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr moved(std::move(other));
        std::swap(ptr_, moved.ptr_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes over a reference the caller already holds (an out-parameter's).
    static ComPtr adopt(T* ptr) {
        ComPtr out;
        out.ptr_ = ptr;
        return out;
    }
    // Takes a reference of its own.
    static ComPtr ref(T* ptr) {
        if (ptr != nullptr) ptr->AddRef();
        return adopt(ptr);
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // For out-parameters: releases what is held and hands out the slot.
    T** put() {
        reset();
        return &ptr_;
    }
    void reset() {
        if (ptr_ != nullptr) std::exchange(ptr_, nullptr)->Release();
    }

private:
    T* ptr_ = nullptr;
};

}  // namespace kestrune::windows
