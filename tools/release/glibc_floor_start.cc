// Linked into every portable executable (FCHBA_PORTABLE): the start-up
// call. The start file of glibc 2.34 and later calls __libc_start_main at
// its 2.34 version and passes no init function, leaving the constructors
// to that version. Older C libraries have only the old entry, which runs
// the constructors through the init function alone. --wrap sends the call
// here; this hands the old entry an init function that runs the
// constructors as the new one does (_init, then .init_array; the loader
// runs .preinit_array and every destructor itself).
#include <cstddef>

#define FCHBA_HIDDEN __attribute__((visibility("hidden")))

using MainFunction = int (*)(int, char**, char**);
using InitFunction = void (*)(int, char**, char**);

extern "C" {
int fchba_old_libc_start_main(MainFunction, int, char**, InitFunction, void (*)(), void (*)(), void*);
__asm__(".symver fchba_old_libc_start_main,__libc_start_main@GLIBC_2.2.5");

void _init();                                           // the executable's .init section (crti.o)
extern InitFunction __init_array_start[] FCHBA_HIDDEN;  // set by the linker
extern InitFunction __init_array_end[] FCHBA_HIDDEN;
}

namespace {

void RunConstructors(int argc, char** argv, char** envp) {
  _init();
  std::size_t count = static_cast<std::size_t>(__init_array_end - __init_array_start);
  for (std::size_t i = 0; i < count; ++i) __init_array_start[i](argc, argv, envp);
}

}  // namespace

extern "C" FCHBA_HIDDEN int __wrap___libc_start_main(MainFunction main, int argc, char** argv, InitFunction, void (*)(),
                                                     void (*rtld_fini)(), void* stack_end) {
  return fchba_old_libc_start_main(main, argc, argv, RunConstructors, nullptr, rtld_fini, stack_end);
}
