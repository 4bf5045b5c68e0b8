#include <fcntl.h>
#include <sys/event.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// One open folder: the folders it is the folder of, and those it is the parent of.
struct Watched {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::size_t> asFolder;
  std::vector<std::size_t> asParent;
};

}  // namespace

struct EventSource {
  int queue = -1;
  const std::vector<WatchedFolder>& folders;
  std::vector<Watched> watches;             // kevent's udata is the index; a dropped one keeps fd -1
  std::vector<std::ptrdiff_t> folderWatch;  // each folder's own, or -1
};

namespace {

const char* silentSystemOf(const std::string& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return nullptr;
  for (std::string_view system : silentSystems) {
    if (system == info.f_fstypename) return system.data();
  }
  return nullptr;
}

void closeWatch(EventSource& source, std::size_t w) {
  Watched& watched = source.watches[w];
  if (watched.fd < 0 || !watched.asFolder.empty() || !watched.asParent.empty()) return;
  close(watched.fd);  // which removes its event
  watched.fd = -1;
}

void dropFolderWatch(EventSource& source, std::size_t folder) {
  const std::ptrdiff_t w = source.folderWatch[folder];
  source.folderWatch[folder] = -1;
  if (w < 0) return;
  std::erase(source.watches[static_cast<std::size_t>(w)].asFolder, folder);
  closeWatch(source, static_cast<std::size_t>(w));
}

// False when the path cannot be watched, with errno set. A folder open
// already is not opened twice; one made anew under its name is.
bool addWatch(EventSource& source, const std::string& path, std::size_t folder, bool asParent) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  std::size_t w = 0;
  while (w < source.watches.size() &&
         !(source.watches[w].fd >= 0 && source.watches[w].device == info.st_dev &&
           source.watches[w].inode == info.st_ino)) {
    ++w;
  }
  if (w == source.watches.size()) {
    const int fd = open(path.c_str(), watchOpenFlags);
    if (fd < 0) return false;
    struct kevent change {};
    EV_SET(&change, fd, EVFILT_VNODE, EV_ADD | EV_CLEAR, watchedNotes, 0, reinterpret_cast<void*>(w));
    if (kevent(source.queue, &change, 1, nullptr, 0, nullptr) != 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return false;
    }
    source.watches.push_back({fd, info.st_dev, info.st_ino, {}, {}});
  }
  if (!asParent && source.folderWatch[folder] != static_cast<std::ptrdiff_t>(w))
    dropFolderWatch(source, folder);
  std::vector<std::size_t>& roles = asParent ? source.watches[w].asParent : source.watches[w].asFolder;
  if (std::find(roles.begin(), roles.end(), folder) == roles.end()) roles.push_back(folder);
  if (!asParent) source.folderWatch[folder] = static_cast<std::ptrdiff_t>(w);
  return true;
}

bool watchFolder(EventSource& source, std::size_t i, std::vector<Failure>& notices) {
  const std::string& folder = source.folders[i].folder;
  if (const char* system = silentSystemOf(folder)) {
    notices.push_back(
        polledNotice(folder, std::string("its file system (") + system + ") reports no changes"));
    return false;
  }
  if (!addWatch(source, folder, i, false) && errno != ENOENT) {
    notices.push_back(polledNotice(folder, "it cannot be watched (" + errorText(errno) + ")"));
    return false;
  }
  return true;
}

// True when the folder's path no longer leads to the folder that is watched.
bool replaced(const EventSource& source, std::size_t folder) {
  const std::ptrdiff_t w = source.folderWatch[folder];
  struct stat info {};
  if (stat(source.folders[folder].folder.c_str(), &info) != 0) return w >= 0;
  if (w < 0) return true;
  const Watched& watched = source.watches[static_cast<std::size_t>(w)];
  return watched.device != info.st_dev || watched.inode != info.st_ino;
}

// kqueue names no entry: a write to a folder is any entry come or gone, and
// one to a parent may be the class file or the folder itself.
void take(const EventSource& source, const struct kevent& event, std::vector<Change>& changes) {
  const auto w = reinterpret_cast<std::size_t>(event.udata);
  if (w >= source.watches.size()) return;
  const Watched& watched = source.watches[w];
  for (std::size_t i : watched.asFolder) {
    if ((event.fflags & NOTE_WRITE) != 0) changes.push_back({ChangeKind::entries, i});
    if ((event.fflags & (NOTE_DELETE | NOTE_RENAME | NOTE_ATTRIB | NOTE_REVOKE)) != 0) {
      changes.push_back({ChangeKind::self, i});
    }
  }
  for (std::size_t i : watched.asParent) {
    if ((event.fflags & NOTE_WRITE) != 0) changes.push_back({ChangeKind::parent, i});
    if ((event.fflags & NOTE_ATTRIB) != 0 || ((event.fflags & NOTE_WRITE) != 0 && replaced(source, i))) {
      changes.push_back({ChangeKind::self, i});
    }
  }
}

}  // namespace

EventSource* openEvents(const std::vector<WatchedFolder>& folders, std::vector<bool>& polled,
                        std::vector<Failure>& notices, std::optional<Failure>& failure) {
  const int queue = kqueue();
  if (queue < 0) {
    failure = Failure{"cannot watch the folders", errorText(errno)};
    return nullptr;
  }
  fcntl(queue, F_SETFD, FD_CLOEXEC);
  // Lives as long as the process: the watch ends only with it.
  auto* source = new EventSource{queue, folders, {}, std::vector<std::ptrdiff_t>(folders.size(), -1)};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    polled[i] = !watchFolder(*source, i, notices);
    if (!polled[i] && !addWatch(*source, folders[i].parent, i, true)) {
      notices.push_back(
          polledNotice(folders[i].folder, "its parent cannot be watched (" + errorText(errno) + ")"));
      polled[i] = true;
    }
  }
  return source;
}

void awaitChanges(EventSource& source, int timeoutMs, std::vector<Change>& changes) {
  struct kevent events[64];
  timespec wait{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000};
  const int count = kevent(source.queue, nullptr, 0, events, 64, timeoutMs < 0 ? nullptr : &wait);
  for (int e = 0; e < count; ++e) take(source, events[e], changes);
}

void unwatchFolder(EventSource& source, std::size_t folder) { dropFolderWatch(source, folder); }

bool watchFolderAgain(EventSource& source, std::size_t folder, std::vector<Failure>& notices) {
  if (!watchFolder(source, folder, notices)) return false;
  addWatch(source, source.folders[folder].parent, folder, true);
  return true;
}

}  // namespace embedgen
