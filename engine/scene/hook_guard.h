#pragma once
// Game code that the engine runs (hooks, frame callbacks, posted actions, the pointer handler)
// runs under a guard: a missing reference or any other exception becomes one error line that
// names what failed, and the frame goes on.
#include <exception>

namespace engine {

class Behaviour;

class HookGuard {
public:
    // Runs `hook` of `b` through f().
    template <class F>
    void Run(Behaviour& b, const char* hook, F&& f) {
        if (std::exception_ptr e = Catch(f)) ReportHook(b, hook, e);
    }
    // Runs engine code that runs game code; `system` names it in the error line.
    template <class F>
    void Run(const char* system, F&& f) {
        if (std::exception_ptr e = Catch(f)) ReportSystem(system, e);
    }
    // True while guarded code runs.
    bool Running() const { return depth_ > 0; }

private:
    // A template, not std::function: this wraps every hook call of every frame.
    template <class F>
    std::exception_ptr Catch(F& f) {
        ++depth_;
        try {
            f();
        } catch (...) {
            --depth_;
            return std::current_exception();
        }
        --depth_;
        return nullptr;
    }
    static void ReportHook(Behaviour& b, const char* hook, std::exception_ptr error);
    static void ReportSystem(const char* system, std::exception_ptr error);

    int depth_ = 0;  // guards nest
};

}  // namespace engine
