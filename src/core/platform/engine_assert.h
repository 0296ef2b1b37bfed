// The engine's one assertion macro. ENGINE_ASSERT(condition) checks a
// contract a header states (an index in range, a size rule, a lock depth);
// when the condition is false it prints the file, line and condition to
// stderr and aborts. It is on in every build of this project (default,
// sanitizer and fuzz builds alike), so fuzz targets stop on logic faults as
// well as memory faults; define ENGINE_ASSERTS_OFF to compile the checks out
// (the condition then sits in an unevaluated sizeof: it still compiles, runs
// no code, and the names it reads count as used).
// Callable from any thread; the check itself allocates nothing.
#pragma once

[[noreturn]] void EngineAssertFailed(const char* condition, const char* file, int line);

#if defined(ENGINE_ASSERTS_OFF)
#define ENGINE_ASSERT(condition) ((void)sizeof(!(condition)))
#else
#define ENGINE_ASSERT(condition) ((condition) ? (void)0 : EngineAssertFailed(#condition, __FILE__, __LINE__))
#endif
