// Under node every program of the browser build has process id 42, so the tests' scratch names
// (named after their process) would collide when ctest runs several at once; this gives them
// node's own.
#include <emscripten.h>
#include <sys/types.h>

EM_JS(int, NodeProcessId, (), { return typeof process === 'object' ? process.pid : 42; });

extern "C" pid_t getpid(void) { return NodeProcessId(); }
