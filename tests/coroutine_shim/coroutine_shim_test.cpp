// The coroutine names the browser's toolchain lacks, as engine/scene/coroutine.h defines them,
// built here with both native compilers: a lazy coroutine with a promise, suspension, resumption,
// destruction of a suspended frame and an exception that leaves one.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/scene/coroutine.h"

#ifndef IRONCOVER_USES_COROUTINE_SHIM
#error "this test must build the shim, not the standard header"
#endif

namespace {

// A bare handle without a destructor: copies refer to the same frame, and the test that made the
// coroutine must call destroy exactly once.
struct Lazy {
    struct promise_type {
        int yielded = 0;
        std::exception_ptr error;
        Lazy get_return_object() noexcept {
            return Lazy{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        // Suspending at the end keeps the frame alive, so done() and the promise's error can still
        // be read until destroy.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        // Keeps the exception for the test to inspect, so that resume returns normally instead of
        // throwing.
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    std::coroutine_handle<promise_type> h;
};

// Hands the type-erased handle out, as the engine's waits receive it.
struct Park {
    std::coroutine_handle<>* parked;
    bool await_ready() const noexcept { return false; }
    // Returning void leaves the coroutine suspended and hands control back to whoever resumed it.
    void await_suspend(std::coroutine_handle<> h) const noexcept { *parked = h; }
    void await_resume() const noexcept {}
};

// A local of the coroutine whose destructor writes to the log, which shows when the frame's locals
// die.
struct Tracer {
    std::vector<std::string>* log;
    ~Tracer() { log->push_back("local destroyed"); }
};

Lazy Steps(std::vector<std::string>* log, std::coroutine_handle<>* parked, bool fail) {
    Tracer tracer{log};
    for (int i = 1; i <= 3; ++i) {
        log->push_back("step " + std::to_string(i));
        co_await Park{parked};
    }
    if (fail) throw std::runtime_error("broken");
    // Does not suspend, so the resume that leaves the third Park runs straight on to "end".
    co_await std::suspend_never{};
    log->push_back("end");
}

TEST(CoroutineShimTest, ALazyCoroutineRunsStepByStepAndEnds) {
    std::vector<std::string> log;
    std::coroutine_handle<> parked;
    Lazy c = Steps(&log, &parked, false);
    ASSERT_TRUE(c.h);
    EXPECT_TRUE(log.empty()) << "a lazy coroutine runs nothing before its first resume";
    c.h.resume();
    EXPECT_EQ(parked, static_cast<std::coroutine_handle<>>(c.h));
    EXPECT_EQ(parked.address(), c.h.address());
    // Rebuilding the typed handle from the bare address must lead to the very same promise object.
    EXPECT_EQ(&std::coroutine_handle<Lazy::promise_type>::from_address(parked.address()).promise(),
              &c.h.promise());
    while (!c.h.done()) parked.resume();
    // The local dies when the body ends, before the final suspension, so its entry is there
    // although destroy has not run yet.
    EXPECT_EQ(log,
              (std::vector<std::string>{"step 1", "step 2", "step 3", "end", "local destroyed"}));
    EXPECT_FALSE(c.h.promise().error);
    c.h.destroy();
}

TEST(CoroutineShimTest, DestroyingASuspendedFrameRunsItsDestructorsAndAThrowReachesThePromise) {
    std::vector<std::string> log;
    std::coroutine_handle<> parked;
    Lazy suspended = Steps(&log, &parked, false);
    suspended.h.resume();
    suspended.h.destroy();
    EXPECT_EQ(log, (std::vector<std::string>{"step 1", "local destroyed"}));

    log.clear();
    Lazy failing = Steps(&log, &parked, true);
    failing.h();
    while (!failing.h.done()) parked();
    // Fatal, because rethrowing a null exception pointer is undefined.
    ASSERT_TRUE(failing.h.promise().error);
    EXPECT_THROW(std::rethrow_exception(failing.h.promise().error), std::runtime_error);
    EXPECT_EQ(log.back(), "local destroyed");
    failing.h.destroy();

    std::coroutine_handle<> none = nullptr;
    EXPECT_FALSE(none);
    // Only addresses are compared; the frame behind parked is already destroyed and must not be
    // resumed.
    EXPECT_TRUE(none < parked || parked < none);
}

}  // namespace
