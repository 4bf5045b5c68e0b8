#include <fcntl.h>
#include <sys/event.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "watch/events.h"

namespace embedgen {

namespace {

#ifdef O_EVTONLY
constexpr int watchOpenFlags = O_EVTONLY | O_DIRECTORY | O_CLOEXEC;  // keeps no volume from being unmounted
#else
constexpr int watchOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

constexpr unsigned watchedNotes = NOTE_WRITE | NOTE_DELETE | NOTE_RENAME | NOTE_ATTRIB | NOTE_REVOKE;

// File systems whose changes made elsewhere never reach kqueue.
constexpr std::string_view silentSystems[] = {"nfs", "smbfs", "afpfs", "webdav", "macfuse", "osxfuse"};

// One open folder; a closed one keeps its place, as kevent's udata is its index.
struct Watched {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

struct Queue {
  int queue = -1;
  std::vector<Watched> watches;
};

std::optional<std::string> silentWhy(const std::string& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return std::nullopt;
  for (std::string_view system : silentSystems) {
    if (system == info.f_fstypename)
      return "its file system (" + std::string(system) + ") reports no changes";
  }
  return std::nullopt;
}

void remove(Queue& queue, long id) {
  if (id < 0 || static_cast<std::size_t>(id) >= queue.watches.size()) return;
  Watched& watched = queue.watches[static_cast<std::size_t>(id)];
  if (watched.fd < 0) return;
  close(watched.fd);  // which removes its event
  watched.fd = -1;
}

AddedWatch unwatchable(int error) { return {-1, error, "it cannot be watched (" + errorText(error) + ")"}; }

// A folder open already is not opened twice; one made anew under its name is.
AddedWatch add(Queue& queue, const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return unwatchable(errno);
  for (std::size_t w = 0; w < queue.watches.size(); ++w) {
    const Watched& watched = queue.watches[w];
    if (watched.fd >= 0 && watched.device == info.st_dev && watched.inode == info.st_ino)
      return {static_cast<long>(w), 0, ""};
  }
  const int fd = open(path.c_str(), watchOpenFlags);
  if (fd < 0) return unwatchable(errno);
  const std::size_t w = queue.watches.size();
  struct kevent change {};
  EV_SET(&change, fd, EVFILT_VNODE, EV_ADD | EV_CLEAR, watchedNotes, 0, reinterpret_cast<void*>(w));
  if (kevent(queue.queue, &change, 1, nullptr, 0, nullptr) != 0) {
    const int error = errno;
    close(fd);
    return unwatchable(error);
  }
  queue.watches.push_back({fd, info.st_dev, info.st_ino});
  return {static_cast<long>(w), 0, ""};
}

// kqueue names no entry: a write to a folder is any entry come, gone or renamed.
void take(const Queue& queue, const struct kevent& event, std::vector<FolderEvent>& events) {
  const auto w = reinterpret_cast<std::size_t>(event.udata);
  if (w >= queue.watches.size() || queue.watches[w].fd < 0) return;
  const long id = static_cast<long>(w);
  if ((event.fflags & NOTE_WRITE) != 0) events.push_back({EventKind::entry, id, "", true});
  if ((event.fflags & NOTE_ATTRIB) != 0) events.push_back({EventKind::attrib, id, "", false});
  if ((event.fflags & (NOTE_DELETE | NOTE_RENAME | NOTE_REVOKE)) != 0)
    events.push_back({EventKind::gone, id, "", false});
}

bool await(Queue& queue, int timeoutMs, std::vector<FolderEvent>& events) {
  struct kevent found[64];
  timespec wait{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000};
  const int count = kevent(queue.queue, nullptr, 0, found, 64, timeoutMs < 0 ? nullptr : &wait);
  for (int e = 0; e < count; ++e) take(queue, found[e], events);
  return true;
}

// Each folder watched holds a descriptor, and a project's tree needs more than
// macOS's soft limit of 256; past the hard limit a folder is polled.
void raiseDescriptorLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  const rlim_t before = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) == 0) return;
#ifdef OPEN_MAX
  // macOS takes no more than OPEN_MAX where the hard limit is unlimited.
  limit.rlim_cur = OPEN_MAX > before ? OPEN_MAX : before;
  (void)setrlimit(RLIMIT_NOFILE, &limit);
#else
  (void)before;
#endif
}

}  // namespace

std::optional<EventSource> systemEvents(std::optional<Failure>& failure) {
  const int handle = kqueue();
  if (handle < 0) {
    failure = Failure{"cannot watch the folders", errorText(errno)};
    return std::nullopt;
  }
  fcntl(handle, F_SETFD, FD_CLOEXEC);
  raiseDescriptorLimit();
  // Lives as long as the process: the watch ends only with it.
  auto* queue = new Queue{handle, {}};
  EventSource source;
  source.add = [queue](const std::string& path) { return add(*queue, path); };
  source.remove = [queue](long id) { remove(*queue, id); };
  source.await = [queue](int timeoutMs, std::vector<FolderEvent>& events) {
    return await(*queue, timeoutMs, events);
  };
  source.silentWhy = silentWhy;
  return source;
}

}  // namespace embedgen
