// Built the portable way and run under an older C library by the release
// tests: what the start-up wrapper and the C++ runtime stand-ins must keep
// working. Prints one line per check; the tests compare them whole.
#include <sys/stat.h>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>

namespace {

int constructed = 0;

// A constructor of the executable: runs before main exactly once.
struct CountsItself {
  CountsItself() { ++constructed; }
} counter;

const std::string kGreeting = std::string("constructed ") + "string";  // dynamic initialisation

int RandomBytesFrom(const char* source) {
  try {
    std::random_device device(source);
    (void)device();
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  std::cout << "constructors run: " << constructed << "\n";
  std::cout << "greeting: " << kGreeting << "\n";
  try {
    throw std::runtime_error("thrown and caught");  // the unwinder finds the tables
  } catch (const std::exception& error) {
    std::cout << "exception: " << error.what() << "\n";
  }
  static std::once_flag once;
  int calls = 0;
  for (int i = 0; i < 2; ++i) std::call_once(once, [&] { ++calls; });
  std::cout << "call_once: " << calls << "\n";
  struct stat info {};
  std::cout << "stat of itself: " << (argc > 0 && stat(argv[0], &info) == 0 && info.st_size > 0) << "\n";
  std::cout << "random bytes: " << RandomBytesFrom("getentropy") << RandomBytesFrom("arc4random") << "\n";
  return 0;
}
