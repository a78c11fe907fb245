// Clang thread-safety annotations. With clang and -Wthread-safety the compiler checks that a
// field marked GUARDED_BY(lock) is touched only with that lock held and that a function marked
// REQUIRES(lock) is called only by a holder; with other compilers the macros are empty.
#pragma once

#if defined(__clang__)
#define VANTOR_TSA(x) __attribute__((x))
#else
#define VANTOR_TSA(x)
#endif

#define CAPABILITY(name) VANTOR_TSA(capability(name))
#define SCOPED_CAPABILITY VANTOR_TSA(scoped_lockable)
#define GUARDED_BY(lock) VANTOR_TSA(guarded_by(lock))
#define PT_GUARDED_BY(lock) VANTOR_TSA(pt_guarded_by(lock))
#define ACQUIRED_BEFORE(...) VANTOR_TSA(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) VANTOR_TSA(acquired_after(__VA_ARGS__))
#define REQUIRES(...) VANTOR_TSA(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) VANTOR_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VANTOR_TSA(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) VANTOR_TSA(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) VANTOR_TSA(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) VANTOR_TSA(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS VANTOR_TSA(no_thread_safety_analysis)
