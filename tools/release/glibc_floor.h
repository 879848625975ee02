// Forced into every source of a portable build (FCHBA_PORTABLE): binds the
// C library functions this code calls to their oldest versions, so that the
// executables start on glibc 2.17 (see portable.cmake and glibc_floor.cc).
// Each function here got a newer default version after 2.17 (most in 2.34,
// when libdl and libpthread moved into libc); the old versions live in
// libdl.so.2 and libpthread.so.0 on older systems and as compatibility
// versions in libc.so.6 on newer ones. tests/release/audit.sh fails the
// build's tests when a function not listed here brings in a newer version.
#pragma once

#if defined(__x86_64__) && defined(__linux__)
// The version names are not C++ tokens: the formatter leaves them alone.
// clang-format off
#define FCHBA_GLIBC_FLOOR(function, version) __asm__(".symver " #function "," #function "@" #version)

FCHBA_GLIBC_FLOOR(dlopen, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(dlsym, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(dlvsym, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(dlclose, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(dlerror, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(dladdr, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(dladdr1, GLIBC_2.3.3);
FCHBA_GLIBC_FLOOR(dlinfo, GLIBC_2.3.3);
FCHBA_GLIBC_FLOOR(pthread_create, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(pthread_join, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(pthread_detach, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(pthread_kill, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(pthread_sigmask, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(pthread_once, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(pthread_key_create, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(pthread_key_delete, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(pthread_getspecific, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(pthread_setspecific, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(pthread_attr_getstack, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(pthread_getattr_np, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(pthread_rwlock_rdlock, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(pthread_rwlock_wrlock, GLIBC_2.2.5);
FCHBA_GLIBC_FLOOR(pthread_rwlock_unlock, GLIBC_2.2.5);

#undef FCHBA_GLIBC_FLOOR
// clang-format on
#endif
