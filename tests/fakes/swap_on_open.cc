// An attacker who may rename entries of a package's folder, for tests:
//   fchba-swap-on-open FILE REPLACEMENT N READY
// watches FILE (inotify), creates READY once it watches, and right after
// the N-th time FILE is opened renames REPLACEMENT over it. Prints
// "swapped" when it did; gives up after 60 seconds (exit 1).
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: fchba-swap-on-open FILE REPLACEMENT N READY\n");
    return 2;
  }
  const char* file = argv[1];
  const char* replacement = argv[2];
  const long wanted = std::strtol(argv[3], nullptr, 10);
  alarm(60);
  const int watcher = inotify_init();
  // Opens, reads and closes alternate, so no two opens are ever merged
  // into one event.
  if (watcher < 0 || inotify_add_watch(watcher, file, IN_OPEN | IN_ACCESS | IN_CLOSE) < 0) {
    std::perror("inotify");
    return 1;
  }
  const int ready = open(argv[4], O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (ready < 0) return 1;
  close(ready);
  long opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(watcher, buffer, sizeof buffer);
    if (got <= 0) return 1;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_OPEN) != 0 && ++opens == wanted) {
        if (rename(replacement, file) != 0) {
          std::perror("rename");
          return 1;
        }
        std::puts("swapped");
        return 0;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}
