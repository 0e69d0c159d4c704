// The folder watch on the host's inotify: only the events that change the
// folder's names are asked for, so a file's writes cost nothing here.
#include "platform/virtual_pc/host/drives/folder_watch.h"

#include <limits.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {
constexpr std::uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF;
// Word that means the watch no longer tells everything.
constexpr std::uint32_t kWatchLost = IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT | kFolderEvents;
// The largest event: read returns whole events, as many as fit, so a read
// that leaves at least this much of the buffer unused has emptied the queue.
constexpr std::size_t kLargestEvent = sizeof(inotify_event) + NAME_MAX + 1;
constexpr std::size_t kBufferBytes = 16 * kLargestEvent;
}  // namespace

bool FolderWatch::Start(int folder) {
  if (!fd_.Valid()) fd_.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd_.Valid()) return false;
  // Through the descriptor's own name in /proc: the watch is on the very
  // folder the drive has open, not on whatever its path names by now.
  const std::string self = "/proc/self/fd/" + std::to_string(folder);
  const int watch = ::inotify_add_watch(fd_.Get(), self.c_str(), kNameEvents | kFolderEvents | IN_ONLYDIR);
  if (watch != watch_ && watch_ >= 0) (void)::inotify_rm_watch(fd_.Get(), watch_);
  watch_ = watch;
  if (watch_ < 0) return false;
  // What came before is in the listing about to be read.
  alignas(inotify_event) char buffer[kBufferBytes];
  while (::read(fd_.Get(), buffer, sizeof buffer) > 0) {
  }
  return true;
}

void FolderWatch::Stop() {
  if (watch_ >= 0 && fd_.Valid()) (void)::inotify_rm_watch(fd_.Get(), watch_);
  watch_ = -1;
}

bool FolderWatch::ChangedByOthers(const std::function<bool(std::string_view)>& listed) {
  if (!Active()) return true;
  bool changed = false;
  alignas(inotify_event) char buffer[kBufferBytes];
  for (;;) {
    const ssize_t n = ::read(fd_.Get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return changed;
      Stop();
      return true;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += sizeof(inotify_event) + event->len;
      if (event->mask & kWatchLost) {
        Stop();
        return true;
      }
      const std::string_view name(event->len > 0 ? event->name : "");
      const bool made = (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
      if (made != listed(name)) changed = true;
    }
    if (sizeof buffer - static_cast<std::size_t>(n) >= kLargestEvent) return changed;
  }
}
