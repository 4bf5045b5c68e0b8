/*
 * Supplies the Linux event source from inotify. One non-blocking inotify descriptor stands behind
 * every watch, and systemEvents's lambdas capture it by value. add gives inotify's watch
 * descriptor back as the watch id, remove hands that id to inotify_rm_watch, and await turns raw
 * events into FolderEvents naming the watch and, where inotify gives one, the entry. silentWhy
 * finds file systems by their statfs magic number, so that the caller can poll them.
 */
#include <poll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "watch/events.h"

namespace embedgen {

namespace {

// One mask for every watch: a folder may be another one's parent, and a
// second inotify_add_watch on it replaces the first one's mask.
constexpr std::uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose changes made elsewhere (another machine, the Windows
// side of WSL2, a container's host) never reach inotify.
struct Silent {
  long magic;
  const char* name;
};
constexpr Silent silentSystems[] = {
    {0x6969, "NFS"},
    {0x517B, "SMB"},
    {static_cast<long>(0xFF534D42), "CIFS"},
    {static_cast<long>(0xFE534D42), "SMB2"},
    {0x01021997, "9p"},
    {0x65735546, "FUSE"},
};

std::optional<std::string> silentWhy(const std::string& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return std::nullopt;
  for (const Silent& system : silentSystems) {
    if (static_cast<long>(info.f_type) == system.magic)
      return std::string("its file system (") + system.name + ") reports no changes";
  }
  return std::nullopt;
}

std::string unwatchableWhy(int error) {
  if (error == ENOSPC)
    return "no more folders can be watched (the system's limit fs.inotify.max_user_watches is reached)";
  return "it cannot be watched (" + errorText(error) + ")";
}

AddedWatch add(int fd, const std::string& path) {
  // A folder watched already gives its descriptor again; one made anew under the name another.
  const int wd = inotify_add_watch(fd, path.c_str(), watchMask);
  if (wd >= 0) return {wd, 0, ""};
  const int error = errno;
  return {-1, error, unwatchableWhy(error)};
}

// The order decides for a mask with several bits: the folder's own removal or move wins over a
// write, a write over attributes; any other bit, such as IN_CREATE, is an entry event.
EventKind kindOf(std::uint32_t mask) {
  if ((mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) return EventKind::gone;
  if ((mask & IN_CLOSE_WRITE) != 0) return EventKind::written;
  if ((mask & IN_ATTRIB) != 0) return EventKind::attrib;
  return EventKind::entry;
}

bool await(int fd, int timeoutMs, std::vector<FolderEvent>& events) {
  pollfd ready{fd, POLLIN, 0};
  // A timeout or a failed poll is no events, not the end: await always returns true.
  if (poll(&ready, 1, timeoutMs) <= 0) return true;
  alignas(inotify_event) char buffer[64 * 1024];
  // The descriptor never blocks, so reading goes on until read gives no more bytes, draining the
  // whole queue in one call.
  for (;;) {
    const ssize_t size = read(fd, buffer, sizeof buffer);
    if (size <= 0) return true;
    for (ssize_t at = 0; at < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Each record is the fixed header plus len bytes of padded name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // An overflow names no watch: -1 stands for all of them.
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        events.push_back({EventKind::overflow, -1, "", false});
      } else if ((event->mask & IN_IGNORED) == 0) {
        events.push_back({kindOf(event->mask), event->wd, event->len > 0 ? event->name : "", false});
      }
    }
  }
}

}  // namespace

std::optional<EventSource> systemEvents(std::optional<Failure>& failure) {
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) {
    failure = Failure{"cannot watch the folders", errorText(errno)};
    return std::nullopt;
  }
  EventSource source;
  source.add = [fd](const std::string& path) { return add(fd, path); };
  source.remove = [fd](long id) { inotify_rm_watch(fd, static_cast<int>(id)); };
  source.await = [fd](int timeoutMs, std::vector<FolderEvent>& events) {
    return await(fd, timeoutMs, events);
  };
  source.silentWhy = silentWhy;
  return source;
}

}  // namespace embedgen
