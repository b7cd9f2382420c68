/*
 * Turns an exception caught by the guard into one error line, rethrowing it so that the catch
 * clauses can sort it by type.
 */
#include "engine/scene/hook_guard.h"

#include <string>

#include "engine/scene/behaviour.h"
#include "engine/scene/log.h"
#include "engine/scene/ref.h"
#include "engine/scene/scene_object.h"

namespace engine {

// `error` must not be null, which Run checks first; `b` and its object must still be alive to be
// named.
void HookGuard::ReportHook(Behaviour& b, const char* hook, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const MissingReference& e) {
        // Handlers are tried in order, so this specific type comes before std::exception.
        Log::Error(b.TypeName() + "." + hook + " on \"" + b.object().Path() + "\": " + e.what());
    } catch (const std::exception& e) {
        Log::Error(b.TypeName() + "." + hook + " on \"" + b.object().Path() +
                   "\" failed: " + e.what());
    } catch (...) {
        Log::Error(b.TypeName() + "." + hook + " on \"" + b.object().Path() +
                   "\" failed with an unknown exception");
    }
}

void HookGuard::ReportSystem(const char* system, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Log::Error(std::string(system) + " failed: " + e.what());
    } catch (...) {
        // Catches thrown values outside std::exception, such as an int, which carry no what().
        Log::Error(std::string(system) + " failed with an unknown exception");
    }
}

}  // namespace engine
