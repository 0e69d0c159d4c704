// The wake-up pipe as signal handlers reach it: a lock-free descriptor.
#include "platform/virtual_pc/host/signal_wake.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {
std::atomic<int> gWakeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

void SetSignalWakeFd(int fd) { gWakeFd.store(fd); }

void WakeForSignal(int signal) {
  const int saved = errno;
  const int fd = gWakeFd.load();
  if (fd >= 0) {
    const char code = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = write(fd, &code, 1);
  }
  errno = saved;
}
