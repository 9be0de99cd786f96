// GLOAMRUN_ASSERT(condition, "reason"): the project's statement of an invariant. It needs nothing
// of the project, so every layer may include it, the object runtime too. Live in the test and
// fuzz builds; under NDEBUG the condition is not evaluated and costs nothing.
#pragma once

#ifdef NDEBUG

// sizeof keeps both arguments compiled (names used only in invariants stay used, the reason stays
// a string literal) but unevaluated.
#define GLOAMRUN_ASSERT(condition, reason) static_cast<void>(sizeof(!(condition)) + sizeof("" reason))

#else

#include <cstdio>
#include <cstdlib>

namespace GloamrunAssertion {

// Reports the broken invariant on stderr and ends the process, so that a debugger or a crash
// report catches it where it broke.
[[noreturn, gnu::cold]] inline void fail(const char* file, int line, const char* condition,
                                         const char* reason) {
    std::fprintf(stderr, "%s:%d: invariant failed: %s (%s)\n", file, line, condition, reason);
    std::fflush(stderr);
    std::abort();
}

} // namespace GloamrunAssertion

#define GLOAMRUN_ASSERT(condition, reason)                                                                   \
    ((condition) ? static_cast<void>(0)                                                                      \
                 : ::GloamrunAssertion::fail(__FILE__, __LINE__, #condition, "" reason))

#endif
