#include <poll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <unordered_map>

#include "catalogue/catalogue.h"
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

// What one watch descriptor stands for: the folders it is the folder of, and
// those it is the parent of.
struct Watched {
  std::vector<std::size_t> asFolder;
  std::vector<std::size_t> asParent;
};

std::string nameIn(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

struct EventSource {
  int fd = -1;
  const std::vector<WatchedFolder>& folders;
  std::unordered_map<int, Watched> watches;
  std::vector<int> folderWatch;  // each folder's own, or -1
};

namespace {

const char* silentSystemOf(const std::string& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return nullptr;
  for (const Silent& system : silentSystems) {
    if (static_cast<long>(info.f_type) == system.magic) return system.name;
  }
  return nullptr;
}

Failure unwatchable(const std::string& folder, int error) {
  if (error == ENOSPC) {
    return polledNotice(
        folder, "no more folders can be watched (the system's limit fs.inotify.max_user_watches is reached)");
  }
  return polledNotice(folder, "it cannot be watched (" + errorText(error) + ")");
}

// Drops the folder's role from the watch it had, and the watch once it has none.
void dropFolderWatch(EventSource& source, std::size_t folder) {
  const int wd = source.folderWatch[folder];
  source.folderWatch[folder] = -1;
  const auto found = source.watches.find(wd);
  if (found == source.watches.end()) return;
  std::erase(found->second.asFolder, folder);
  // A parent's watch on the same folder stays.
  if (found->second.asFolder.empty() && found->second.asParent.empty()) {
    source.watches.erase(found);
    inotify_rm_watch(source.fd, wd);
  }
}

// False when the path cannot be watched, with errno set. A path watched
// already gives the same descriptor back; a folder made anew under the name
// gives another, and the one of the folder that was there is dropped.
bool addWatch(EventSource& source, const std::string& path, std::size_t folder, bool asParent) {
  const int wd = inotify_add_watch(source.fd, path.c_str(), watchMask);
  if (wd < 0) return false;
  if (!asParent && source.folderWatch[folder] != wd) dropFolderWatch(source, folder);
  std::vector<std::size_t>& roles = asParent ? source.watches[wd].asParent : source.watches[wd].asFolder;
  if (std::find(roles.begin(), roles.end(), folder) == roles.end()) roles.push_back(folder);
  if (!asParent) source.folderWatch[folder] = wd;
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
    notices.push_back(unwatchable(folder, errno));
    return false;
  }
  return true;
}

bool mayBeAsset(std::string_view name) { return kindOfExtension(extensionOf(name)).has_value(); }

void take(const EventSource& source, const inotify_event& event, std::vector<Change>& changes) {
  const auto found = source.watches.find(event.wd);
  if (found == source.watches.end()) return;
  const std::string_view name = event.len > 0 ? std::string_view(event.name) : std::string_view();
  constexpr std::uint32_t entryMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  for (std::size_t i : found->second.asFolder) {
    if (name.empty()) {
      if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB)) != 0)
        changes.push_back({ChangeKind::self, i});
    } else if ((event.mask & entryMask) != 0 && mayBeAsset(name)) {
      changes.push_back({ChangeKind::entries, i});
    }
  }
  for (std::size_t i : found->second.asParent) {
    const WatchedFolder& folder = source.folders[i];
    if (name.empty() ? (event.mask & IN_ATTRIB) != 0 : name == nameIn(folder.folder)) {
      changes.push_back({ChangeKind::self, i});
    } else if (name == nameIn(folder.classFile)) {
      changes.push_back({ChangeKind::parent, i});
    }
  }
}

}  // namespace

EventSource* openEvents(const std::vector<WatchedFolder>& folders, std::vector<bool>& polled,
                        std::vector<Failure>& notices, std::optional<Failure>& failure) {
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) {
    failure = Failure{"cannot watch the folders", errorText(errno)};
    return nullptr;
  }
  // Lives as long as the process: the watch ends only with it.
  auto* source = new EventSource{fd, folders, {}, std::vector<int>(folders.size(), -1)};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    polled[i] = !watchFolder(*source, i, notices);
    if (!polled[i] && !addWatch(*source, folders[i].parent, i, true)) {
      notices.push_back(unwatchable(folders[i].folder, errno));
      polled[i] = true;
    }
  }
  return source;
}

void awaitChanges(EventSource& source, int timeoutMs, std::vector<Change>& changes) {
  pollfd ready{source.fd, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) return;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t size = read(source.fd, buffer, sizeof buffer);
    if (size <= 0) return;
    for (ssize_t at = 0; at < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        changes.push_back({ChangeKind::overflow, 0});
      } else if ((event->mask & IN_IGNORED) != 0) {
        source.watches.erase(event->wd);
      } else {
        take(source, *event, changes);
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

void unwatchFolder(EventSource& source, std::size_t folder) { dropFolderWatch(source, folder); }

bool watchFolderAgain(EventSource& source, std::size_t folder, std::vector<Failure>& notices) {
  // The parent's watch too, which went where the parent was removed with the folder.
  if (!watchFolder(source, folder, notices)) return false;
  addWatch(source, source.folders[folder].parent, folder, true);
  return true;
}

}  // namespace embedgen
