// Linked into every portable executable and library (FCHBA_PORTABLE): the
// stand-ins for C library symbols that the static C++ runtime
// (libstdc++.a, libgcc_eh.a) and the C library headers reference at
// versions newer than glibc 2.17. The linker redirects each reference to
// X to __wrap_X here (--wrap, see portable.cmake), which forwards to the
// oldest version of X or does its work with what glibc 2.17 offers.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#define FCHBA_HIDDEN __attribute__((visibility("hidden")))

// The old versions, under names of their own so that neither the forced
// header nor --wrap can redirect them again.
// The version names are not C++ tokens: the formatter leaves them alone.
// clang-format off
#define FCHBA_OLD(name, function, version) __asm__(".symver " #name "," #function "@" #version)
extern "C" {
int fchba_old_xstat(int, const char*, struct stat*);
int fchba_old_lxstat(int, const char*, struct stat*);
int fchba_old_fxstat(int, int, struct stat*);
int fchba_old_pthread_key_create(pthread_key_t*, void (*)(void*));
int fchba_old_pthread_key_delete(pthread_key_t);
void* fchba_old_pthread_getspecific(pthread_key_t);
int fchba_old_pthread_setspecific(pthread_key_t, const void*);
int fchba_old_pthread_once(pthread_once_t*, void (*)());
int fchba_old_pthread_rwlock_rdlock(pthread_rwlock_t*);
int fchba_old_pthread_rwlock_wrlock(pthread_rwlock_t*);
int fchba_old_pthread_rwlock_unlock(pthread_rwlock_t*);
int fchba_old_dladdr1(const void*, Dl_info*, void**, int);
}
FCHBA_OLD(fchba_old_xstat, __xstat, GLIBC_2.2.5);
FCHBA_OLD(fchba_old_lxstat, __lxstat, GLIBC_2.2.5);
FCHBA_OLD(fchba_old_fxstat, __fxstat, GLIBC_2.2.5);
FCHBA_OLD(fchba_old_pthread_key_create, __pthread_key_create, GLIBC_2.2.5);
FCHBA_OLD(fchba_old_pthread_key_delete, pthread_key_delete, GLIBC_2.2.5);
FCHBA_OLD(fchba_old_pthread_getspecific, pthread_getspecific, GLIBC_2.2.5);
FCHBA_OLD(fchba_old_pthread_setspecific, pthread_setspecific, GLIBC_2.2.5);
FCHBA_OLD(fchba_old_pthread_once, pthread_once, GLIBC_2.2.5);
FCHBA_OLD(fchba_old_pthread_rwlock_rdlock, pthread_rwlock_rdlock, GLIBC_2.2.5);
FCHBA_OLD(fchba_old_pthread_rwlock_wrlock, pthread_rwlock_wrlock, GLIBC_2.2.5);
FCHBA_OLD(fchba_old_pthread_rwlock_unlock, pthread_rwlock_unlock, GLIBC_2.2.5);
FCHBA_OLD(fchba_old_dladdr1, dladdr1, GLIBC_2.3.3);
// clang-format on

namespace {

// Before glibc 2.33 stat, lstat and fstat were inline wrappers over these,
// with the structure layout numbered 1 on x86_64.
constexpr int kStatVersion = 1;

// The fallback of the random sources on kernels without getrandom.
bool ReadUrandom(unsigned char* bytes, size_t length) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (length > 0) {
    ssize_t got = read(fd, bytes, length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes += got;
    length -= static_cast<size_t>(got);
  }
  close(fd);
  return length == 0;
}

struct FoundObject {
  uintptr_t pc;
  dl_find_object* result;
  bool found;
};

// One loaded object per call: does it map pc? Then fill the result.
int MatchObject(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<FoundObject*>(data);
  uintptr_t start = UINTPTR_MAX, end = 0;
  const void* eh_frame = nullptr;
  bool maps_pc = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD) {
      if (begin < start) start = begin;
      if (begin + segment.p_memsz > end) end = begin + segment.p_memsz;
      if (search->pc >= begin && search->pc < begin + segment.p_memsz) maps_pc = true;
    } else if (segment.p_type == PT_GNU_EH_FRAME) {
      eh_frame = reinterpret_cast<const void*>(begin);
    }
  }
  if (!maps_pc) return 0;
  search->result->dlfo_map_start = reinterpret_cast<void*>(start);
  search->result->dlfo_map_end = reinterpret_cast<void*>(end);
  search->result->dlfo_eh_frame = const_cast<void*>(eh_frame);
  search->found = true;
  return 1;
}

}  // namespace

extern "C" {

FCHBA_HIDDEN int __wrap_stat(const char* path, struct stat* buffer) noexcept {
  return fchba_old_xstat(kStatVersion, path, buffer);
}
FCHBA_HIDDEN int __wrap_lstat(const char* path, struct stat* buffer) noexcept {
  return fchba_old_lxstat(kStatVersion, path, buffer);
}
FCHBA_HIDDEN int __wrap_fstat(int fd, struct stat* buffer) noexcept {
  return fchba_old_fxstat(kStatVersion, fd, buffer);
}
// On x86_64 the 64-bit forms are the same functions.
FCHBA_HIDDEN int __wrap_stat64(const char* path, struct stat* buffer) noexcept { return __wrap_stat(path, buffer); }
FCHBA_HIDDEN int __wrap_lstat64(const char* path, struct stat* buffer) noexcept { return __wrap_lstat(path, buffer); }
FCHBA_HIDDEN int __wrap_fstat64(int fd, struct stat* buffer) noexcept { return __wrap_fstat(fd, buffer); }

// libstdc++ asks whether the process is single-threaded to skip atomic
// operations; "never" is always correct.
FCHBA_HIDDEN char __wrap___libc_single_threaded = 0;

FCHBA_HIDDEN int __wrap___pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  return fchba_old_pthread_key_create(key, destructor);
}
FCHBA_HIDDEN int __wrap_pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  return fchba_old_pthread_key_create(key, destructor);
}
FCHBA_HIDDEN int __wrap_pthread_key_delete(pthread_key_t key) { return fchba_old_pthread_key_delete(key); }
FCHBA_HIDDEN void* __wrap_pthread_getspecific(pthread_key_t key) { return fchba_old_pthread_getspecific(key); }
FCHBA_HIDDEN int __wrap_pthread_setspecific(pthread_key_t key, const void* value) {
  return fchba_old_pthread_setspecific(key, value);
}
FCHBA_HIDDEN int __wrap_pthread_once(pthread_once_t* once, void (*routine)()) {
  return fchba_old_pthread_once(once, routine);
}
FCHBA_HIDDEN int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* lock) { return fchba_old_pthread_rwlock_rdlock(lock); }
FCHBA_HIDDEN int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* lock) { return fchba_old_pthread_rwlock_wrlock(lock); }
FCHBA_HIDDEN int __wrap_pthread_rwlock_unlock(pthread_rwlock_t* lock) { return fchba_old_pthread_rwlock_unlock(lock); }

// std::random_device's sources: the getrandom system call (Linux 3.17) does
// what both functions do; it has no wrapper in glibc before 2.25. Older
// kernels lack it: then /dev/urandom.
FCHBA_HIDDEN int __wrap_getentropy(void* buffer, size_t length) {
  if (length > 256) {
    errno = EIO;
    return -1;
  }
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    long got = syscall(SYS_getrandom, bytes, length, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == ENOSYS) {
      if (ReadUrandom(bytes, length)) return 0;
      errno = EIO;
    }
    if (got < 0) return -1;
    bytes += got;
    length -= static_cast<size_t>(got);
  }
  return 0;
}
FCHBA_HIDDEN uint32_t __wrap_arc4random() {
  uint32_t value;
  if (__wrap_getentropy(&value, sizeof value) != 0) std::abort();  // as glibc does: it cannot fail
  return value;
}

// The unwinder's way (GCC 12 and later) to find the exception tables of
// the object holding pc; older unwinders walked the loaded objects with
// dl_iterate_phdr, as this does.
FCHBA_HIDDEN int __wrap__dl_find_object(void* pc, dl_find_object* result) {
  std::memset(result, 0, sizeof *result);
  FoundObject search{reinterpret_cast<uintptr_t>(pc), result, false};
  dl_iterate_phdr(MatchObject, &search);
  if (!search.found) return -1;
  Dl_info info;
  void* map = nullptr;
  if (fchba_old_dladdr1(pc, &info, &map, RTLD_DL_LINKMAP) != 0) result->dlfo_link_map = static_cast<link_map*>(map);
  return 0;
}

}  // extern "C"
