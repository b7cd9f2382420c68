#pragma once
// The coroutine library names the engine uses: std::coroutine_traits, std::coroutine_handle,
// std::suspend_always and std::suspend_never. Include this instead of <coroutine>.
//
// Every native toolchain of ours has <coroutine>. The browser's standard library (libc++ 13)
// ships only the pre-standard <experimental/coroutine>, and its clang looks for the std:: names
// first and rejects a program that also has the std::experimental ones; so where <coroutine> is
// missing this header defines the std:: names itself on top of the compiler's builtins, which
// g++ and clang share. IRONCOVER_COROUTINE_SHIM forces that path (its test does, on both).
#if __has_include(<coroutine>) && !defined(IRONCOVER_COROUTINE_SHIM)
#include <coroutine>
#else
#define IRONCOVER_USES_COROUTINE_SHIM 1
#include <compare>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace ironcover_coroutine {
template <class R, class = void>
struct Traits {};
template <class R>
struct Traits<R, std::void_t<typename R::promise_type> > {
    using promise_type = typename R::promise_type;
};
}  // namespace ironcover_coroutine

namespace std {

template <class R, class... Args>
struct coroutine_traits : ironcover_coroutine::Traits<R> {};

template <class Promise = void>
struct coroutine_handle;

template <>
struct coroutine_handle<void> {
    constexpr coroutine_handle() noexcept = default;
    constexpr coroutine_handle(std::nullptr_t) noexcept {}
    coroutine_handle& operator=(std::nullptr_t) noexcept {
        frame_ = nullptr;
        return *this;
    }
    constexpr void* address() const noexcept { return frame_; }
    static constexpr coroutine_handle from_address(void* address) noexcept {
        coroutine_handle h;
        h.frame_ = address;
        return h;
    }
    constexpr explicit operator bool() const noexcept { return frame_ != nullptr; }
    bool done() const { return __builtin_coro_done(frame_); }
    void operator()() const { resume(); }
    void resume() const { __builtin_coro_resume(frame_); }
    void destroy() const { __builtin_coro_destroy(frame_); }

protected:
    void* frame_ = nullptr;
};

template <class Promise>
struct coroutine_handle : coroutine_handle<void> {
    constexpr coroutine_handle() noexcept = default;
    constexpr coroutine_handle(std::nullptr_t) noexcept {}
    coroutine_handle& operator=(std::nullptr_t) noexcept {
        frame_ = nullptr;
        return *this;
    }
    static constexpr coroutine_handle from_address(void* address) noexcept {
        coroutine_handle h;
        h.frame_ = address;
        return h;
    }
    static coroutine_handle from_promise(Promise& promise) noexcept {
        coroutine_handle h;
        h.frame_ = __builtin_coro_promise(std::addressof(promise), alignof(Promise), true);
        return h;
    }
    Promise& promise() const {
        return *static_cast<Promise*>(__builtin_coro_promise(frame_, alignof(Promise), false));
    }
};

constexpr bool operator==(coroutine_handle<> a, coroutine_handle<> b) noexcept {
    return a.address() == b.address();
}
constexpr strong_ordering operator<=>(coroutine_handle<> a, coroutine_handle<> b) noexcept {
    return a.address() <=> b.address();
}

struct suspend_never {
    constexpr bool await_ready() const noexcept { return true; }
    constexpr void await_suspend(coroutine_handle<>) const noexcept {}
    constexpr void await_resume() const noexcept {}
};

struct suspend_always {
    constexpr bool await_ready() const noexcept { return false; }
    constexpr void await_suspend(coroutine_handle<>) const noexcept {}
    constexpr void await_resume() const noexcept {}
};

}  // namespace std
#endif
