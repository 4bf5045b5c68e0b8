#include "watch/watch.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "catalogue/catalogue.h"
#include "platform/platform.h"
#include "util/ascii.h"
#include "util/path.h"
#include "watch/events.h"

namespace embedgen {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// What the class file is: a write of the watch's own leaves it as the cycle
// that wrote it found it, a hand's edit, a delete or a replacement does not.
struct Stamp {
  bool present = false;
  std::uintmax_t size = 0;
  fs::file_time_type written{};
  bool operator==(const Stamp&) const = default;
};

// Paths are UTF-8 on every system the tool runs on.
fs::path pathOf(const std::string& path) { return fs::path(std::u8string(path.begin(), path.end())); }

// What `look` finds at `path`: a path longer than the system takes at once
// (the only way such a folder is watched is by polling) is looked at from its
// parent, entered as the run enters it.
template <typename Look>
auto lookAt(const std::string& path, Look look) -> decltype(look(fs::path())) {
  if (!pathTooLongForOneCall(path)) return look(pathOf(path));
  if (enterFolder(parentOf(path, nativePathStyle)) != 0) {
    (void)leaveFolder();
    return {};
  }
  auto found = look(pathOf(lastNameOf(path, nativePathStyle)));
  (void)leaveFolder();
  return found;
}

Stamp stampOf(const std::string& path) {
  return lookAt(path, [](const fs::path& at) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(at, error);
    if (error || !fs::exists(status)) return Stamp{};
    Stamp stamp{true, 0, {}};
    if (fs::is_regular_file(status)) {
      stamp.size = fs::file_size(at, error);
      stamp.written = fs::last_write_time(at, error);
    }
    return stamp;
  });
}

bool isFolder(const std::string& path) {
  return lookAt(path, [](const fs::path& at) {
    std::error_code error;
    return fs::is_directory(at, error);
  });
}

// A `._` file is an asset or macOS's metadata by its first bytes.
bool decidedByBytes(std::string_view name) { return name.starts_with("._"); }

bool mayBeAsset(std::string_view name) { return kindOfExtension(extensionOf(name)).has_value(); }

bool isClassFileName(std::string_view name) {
  return name.size() > 3 && equalIgnoringAsciiCase(name.substr(name.size() - 3), ".as");
}

// One entry of a polled folder, as far as it decides the class: its kind
// (and a link's target's), and the bytes' size and time where they decide.
struct Entry {
  std::string name;
  fs::file_type type = fs::file_type::none;
  fs::file_type target = fs::file_type::none;
  std::uintmax_t size = 0;
  fs::file_time_type written{};
  bool operator==(const Entry&) const = default;
};

// A polled folder's entries, sorted; empty with `present` false where it is gone.
struct Listing {
  bool present = false;
  std::vector<Entry> entries;
  bool operator==(const Listing&) const = default;
};

// The kind as the listing gave it: a poll looks up no entry but a link and a `._` file.
fs::file_type typeOf(const fs::directory_entry& found) {
  std::error_code error;
  if (found.is_symlink(error)) return fs::file_type::symlink;
  if (found.is_regular_file(error)) return fs::file_type::regular;
  if (found.is_directory(error)) return fs::file_type::directory;
  return fs::file_type::unknown;
}

Entry entryOf(const fs::directory_entry& found, std::string name) {
  std::error_code error;
  Entry entry{std::move(name), typeOf(found), fs::file_type::none, 0, {}};
  if (entry.type == fs::file_type::symlink) entry.target = found.status(error).type();
  if (decidedByBytes(entry.name)) {
    entry.size = found.file_size(error);
    entry.written = found.last_write_time(error);
  }
  return entry;
}

Listing listingOf(const std::string& path) {
  return lookAt(path, [](const fs::path& at) {
    Listing listing;
    std::error_code error;
    fs::directory_iterator entries(at, error);
    if (error) return listing;
    listing.present = true;
    for (const fs::directory_entry& entry : entries) {
      const std::u8string spelt = entry.path().filename().u8string();
      std::string name(spelt.begin(), spelt.end());
      if (mayBeAsset(name)) listing.entries.push_back(entryOf(entry, std::move(name)));
    }
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return listing;
  });
}

// The folder that holds `path`; the root (or a drive's) holds itself.
std::string folderAbove(const std::string& path) {
  std::string above = parentOf(path, nativePathStyle);
  if (above.empty() || above.back() == ':') above += above.size() < path.size() ? path[above.size()] : '/';
  return above;
}

// The folder, its parent, the folders above up to the top, and the one that
// holds the top: the top is mostly the process's current folder, whose own
// removal Linux never reports, only the entry's removal from its holder.
std::vector<std::string> wayUp(const WatchedFolder& folder) {
  std::vector<std::string> way{folder.folder, folder.parent};
  for (std::string at = folder.parent; at != folder.top && at.starts_with(folder.top);) {
    at = parentOf(at, nativePathStyle);
    if (at.empty() || at == way.back()) break;
    way.push_back(at);
  }
  if (std::string above = folderAbove(way.back()); above != way.back()) way.push_back(std::move(above));
  return way;
}

// The folder's way up, and while its end is no folder, on up to the nearest
// one that is: there the way is seen made again. Back, the way is its own again.
std::vector<std::string> wayToWatch(const WatchedFolder& folder) {
  std::vector<std::string> way = wayUp(folder);
  while (!isFolder(way.back())) {
    std::string above = folderAbove(way.back());
    if (above == way.back()) break;
    way.push_back(std::move(above));
  }
  return way;
}

// Where a watch stands on a folder's way up: 0 the folder, 1 its parent, above.
struct Role {
  std::size_t folder = 0;
  std::size_t level = 0;
  bool operator==(const Role&) const = default;
};

struct FolderState {
  WatchedFolder where;
  std::vector<std::string> way;
  std::vector<long> watches;  // of each folder on the way, or -1
  bool dropped = false;       // no longer watched: its place keeps the others' numbers
  bool polled = false;
  bool gone = false;
  bool failed = false;      // the last cycle could not make the class
  bool goneUnsaid = false;  // gone, said only if it is still watched once the driver looked again
  std::optional<WatchTime> firstChange;  // of the changes not yet made into the class
  WatchTime lastChange{};
  WatchTime retryAt{};
  Stamp classStamp;  // as the last cycle left the class file
  Listing listing;   // polled folders only
};

struct FollowState {
  FollowedFolder where;
  long id = -1;
  bool polled = false;
};

struct Watch {
  const EventSource& events;
  const WatchClock& clock;
  WatchNotice notice;
  bool useEvents = false;
  std::vector<FolderState> states;
  std::unordered_map<long, std::vector<Role>> roles;
  Follow follow;
  std::vector<FollowState> follows;
  std::unordered_map<long, std::vector<std::size_t>> followRoles;  // into `follows`
  std::vector<std::string> saidPolled;                             // followed folders said to be polled
  std::optional<WatchTime> followFirst;  // of the changes the driver has not looked at
  WatchTime followLast{};
};

Failure folderNotice(const std::string& folder, std::string why) {
  return {"folder " + embedgen::quoted(folder), std::move(why)};
}

void changed(FolderState& state, WatchTime now) {
  if (state.gone) return;
  if (!state.firstChange) state.firstChange = now;
  state.lastChange = now;
}

// When the folder's class is due: a quiet window after the last change, but
// no later than the busy interval after the first; a class that could not
// be made is due again after the retry's time.
std::optional<WatchTime> dueTime(const FolderState& state) {
  if (state.gone || state.dropped) return std::nullopt;
  std::optional<WatchTime> due;
  if (state.firstChange) {
    due = std::min(state.lastChange + milliseconds(quietWindowMs),
                   *state.firstChange + milliseconds(busyIntervalMs));
  }
  if (state.failed && (!due || state.retryAt < *due)) due = state.retryAt;
  return due;
}

// The folder's watch at one level of its way becomes `id` (-1: none); a
// watch no folder needs any more is closed.
void setWatch(Watch& watch, std::size_t i, std::size_t level, long id) {
  long& current = watch.states[i].watches[level];
  if (current == id) return;
  if (current >= 0) {
    auto found = watch.roles.find(current);
    if (found != watch.roles.end()) {
      std::erase(found->second, Role{i, level});
      if (found->second.empty()) {
        watch.roles.erase(found);
        if (!watch.followRoles.contains(current)) watch.events.remove(current);
      }
    }
  }
  current = id;
  if (id >= 0) watch.roles[id].push_back({i, level});
}

void dropWatches(Watch& watch, std::size_t i) {
  for (std::size_t level = 0; level < watch.states[i].watches.size(); ++level) setWatch(watch, i, level, -1);
}

void startPolling(Watch& watch, std::size_t i, const std::string& why) {
  FolderState& state = watch.states[i];
  dropWatches(watch, i);
  state.polled = true;
  state.listing = listingOf(state.where.folder);
  watch.notice(folderNotice(state.where.folder, why + ": it is polled"));
}

// Watches what exists of the folder's way, from the top down: a folder
// missing leaves those below it unwatched until it is back, which its
// parent's watch sees. True when the folder's own watch changed.
bool placeWatches(Watch& watch, std::size_t i) {
  FolderState& state = watch.states[i];
  const long before = state.watches[0];
  std::vector<std::string> way = wayToWatch(state.where);
  for (std::size_t level = way.size(); level < state.way.size(); ++level) setWatch(watch, i, level, -1);
  state.way = std::move(way);
  state.watches.resize(state.way.size(), -1);
  bool missing = false;
  for (std::size_t level = state.way.size(); level-- > 0;) {
    if (missing) {
      setWatch(watch, i, level, -1);
      continue;
    }
    const AddedWatch added = watch.events.add(state.way[level]);
    setWatch(watch, i, level, added.id);
    if (added.id >= 0) continue;
    // Not a folder (a file in its place for a while) is gone as much as nothing there.
    if (added.error == ENOENT || !isFolder(state.way[level])) {
      missing = true;
    } else if (level <= 1) {
      // Above the parent a folder that cannot be watched is only a way down.
      startPolling(watch, i, added.why);
      return false;
    }
  }
  return state.watches[0] != before;
}

void followChanged(Watch& watch, WatchTime now) {
  if (!watch.follow) return;
  if (!watch.followFirst) watch.followFirst = now;
  watch.followLast = now;
}

Failure goneNotice(const std::string& folder) {
  return folderNotice(folder, "it was removed or renamed away: its class is made again when it is back");
}

// A folder removed with its class, or renamed with it, leaves the watch when
// the driver looks again: only one it keeps is said to be gone.
void sayGone(Watch& watch, std::size_t i, WatchTime now) {
  if (watch.follow) {
    watch.states[i].goneUnsaid = true;
    followChanged(watch, now);
    return;
  }
  watch.notice(goneNotice(watch.states[i].where.folder));
}

// Looks whether the folder is there: gone, it is said once; back, or made anew
// under its name, it is watched again and its class made.
void lookAgain(Watch& watch, std::size_t i, WatchTime now) {
  FolderState& state = watch.states[i];
  if (state.dropped || state.polled) return;
  const bool present = isFolder(state.where.folder);
  const bool moved = placeWatches(watch, i);
  if (state.polled) return;
  if (!present) {
    if (state.gone) return;
    state.gone = true;
    state.firstChange.reset();
    sayGone(watch, i, now);
  } else if (state.gone || moved) {
    state.gone = false;
    changed(state, now);
  }
}

// The first look at a folder: polled where its file system tells nothing,
// watched otherwise.
void startWatching(Watch& watch, std::size_t i) {
  FolderState& state = watch.states[i];
  state.polled = !watch.useEvents;
  if (watch.useEvents) {
    if (std::optional<std::string> why = watch.events.silentWhy(state.where.folder)) {
      startPolling(watch, i, *why);
      return;
    }
    placeWatches(watch, i);
  }
  if (state.polled) state.listing = listingOf(state.where.folder);
}

bool sameName(const Watch& watch, std::string_view a, std::string_view b) {
  return watch.events.namesIgnoreCase ? equalIgnoringAsciiCase(a, b) : a == b;
}

// An event inside the folder: whatever may change its class. A class that
// could not be made is tried again on any change at all.
bool changesClass(const FolderState& state, const FolderEvent& event) {
  if (state.failed || event.anyEntry) return true;
  switch (event.kind) {
    case EventKind::entry: return mayBeAsset(event.name);
    case EventKind::written: return decidedByBytes(event.name) && mayBeAsset(event.name);
    default: return false;
  }
}

void takeInParent(Watch& watch, std::size_t i, const FolderEvent& event, WatchTime now) {
  FolderState& state = watch.states[i];
  const std::string folderName = lastNameOf(state.where.folder, nativePathStyle);
  const std::string className = lastNameOf(state.where.classFile, nativePathStyle);
  if (event.anyEntry || event.name.empty() || sameName(watch, event.name, folderName)) {
    lookAgain(watch, i, now);
    if (event.kind == EventKind::attrib && state.failed) changed(state, now);
  }
  if (event.anyEntry || sameName(watch, event.name, className)) {
    // The class file as its own cycle left it changes nothing.
    if (state.failed || stampOf(state.where.classFile) != state.classStamp) changed(state, now);
  }
}

// A change in a followed folder that may change which folders are watched:
// not a picture's (the tree's asset folders are followed too), nor a hidden
// file's (a temporary file of a class being written).
bool changesFollowed(const Watch& watch, const FollowedFolder& followed, const FolderEvent& event) {
  if (event.anyEntry || event.name.empty()) return true;
  if (followed.onlyName) return sameName(watch, event.name, *followed.onlyName);
  return !mayBeAsset(event.name) && !event.name.starts_with('.');
}

// A class file as a cycle of the watch left it: a class of the watch's own
// written makes no look again, or every cycle would walk the tree again.
bool ownClass(const Watch& watch, const std::string& folder, const std::string& name) {
  if (name.empty() || !isClassFileName(name)) return false;
  return std::any_of(watch.states.begin(), watch.states.end(), [&](const FolderState& state) {
    return !state.dropped && state.where.parent == folder &&
           sameName(watch, lastNameOf(state.where.classFile, nativePathStyle), name) &&
           stampOf(state.where.classFile) == state.classStamp;
  });
}

void take(Watch& watch, const FolderEvent& event, WatchTime now) {
  if (event.kind == EventKind::overflow) {
    for (std::size_t i = 0; i < watch.states.size(); ++i) {
      FolderState& state = watch.states[i];
      if (state.dropped || state.polled) continue;
      watch.notice(folderNotice(state.where.folder,
                                "the system lost change events (its queue overflowed): it is listed again"));
      lookAgain(watch, i, now);
      changed(state, now);
    }
    followChanged(watch, now);
    return;
  }
  if (const auto follows = watch.followRoles.find(event.watch); follows != watch.followRoles.end()) {
    for (std::size_t f : follows->second) {
      const std::string& folder = watch.follows[f].where.folder;
      if (changesFollowed(watch, watch.follows[f].where, event) && !ownClass(watch, folder, event.name))
        followChanged(watch, now);
    }
  }
  const auto found = watch.roles.find(event.watch);
  if (found == watch.roles.end()) return;
  const std::vector<Role> roles = found->second;  // looking again may change them
  for (const Role& role : roles) {
    FolderState& state = watch.states[role.folder];
    if (state.dropped || state.polled) continue;
    if (role.level == 0) {
      if (event.name.empty() && !event.anyEntry) {
        lookAgain(watch, role.folder, now);
        if (event.kind == EventKind::attrib) changed(state, now);
      } else if (changesClass(state, event)) {
        changed(state, now);
      }
    } else if (role.level == 1) {
      takeInParent(watch, role.folder, event, now);
    } else if (event.anyEntry || event.name.empty() ||
               sameName(watch, event.name, lastNameOf(state.way[role.level - 1], nativePathStyle))) {
      lookAgain(watch, role.folder, now);
    }
  }
}

void pollFolders(Watch& watch, WatchTime now) {
  if (std::any_of(watch.follows.begin(), watch.follows.end(), [](const FollowState& f) { return f.polled; }))
    followChanged(watch, now);
  for (std::size_t i = 0; i < watch.states.size(); ++i) {
    FolderState& state = watch.states[i];
    if (!state.polled || state.dropped) continue;
    Listing listing = listingOf(state.where.folder);
    if (listing.present == state.gone) {
      state.gone = !listing.present;
      if (state.gone) {
        state.firstChange.reset();
        sayGone(watch, i, now);
      }
    }
    if (listing != state.listing || (!state.gone && stampOf(state.where.classFile) != state.classStamp)) {
      changed(state, now);
    }
    state.listing = std::move(listing);
  }
}

void settle(Watch& watch, const std::vector<std::size_t>& ran, const std::vector<std::size_t>& failed,
            WatchTime now) {
  for (std::size_t i : ran) {
    FolderState& state = watch.states[i];
    state.classStamp = stampOf(state.where.classFile);
    state.failed = std::find(failed.begin(), failed.end(), i) != failed.end();
    state.retryAt = now + milliseconds(retryMs);
  }
}

void runDue(Watch& watch, const CycleRun& runCycle, WatchTime now) {
  std::vector<std::size_t> due;
  for (std::size_t i = 0; i < watch.states.size(); ++i) {
    const std::optional<WatchTime> at = dueTime(watch.states[i]);
    if (at && *at <= now) due.push_back(i);
  }
  if (due.empty()) return;
  for (std::size_t i : due) {
    FolderState& state = watch.states[i];
    state.firstChange.reset();
    if (state.polled) state.listing = listingOf(state.where.folder);
  }
  const std::vector<std::size_t> failed = runCycle(due);
  settle(watch, due, failed, watch.clock());
}

// When the driver looks again: as a class is due, after the quiet window.
std::optional<WatchTime> followDue(const Watch& watch) {
  if (!watch.followFirst) return std::nullopt;
  return std::min(watch.followLast + milliseconds(quietWindowMs),
                  *watch.followFirst + milliseconds(busyIntervalMs));
}

// Milliseconds until the next class is due or the next poll; -1 for none.
int timeout(const Watch& watch, WatchTime now, std::optional<WatchTime> nextPoll) {
  std::optional<WatchTime> next = nextPoll;
  if (const std::optional<WatchTime> due = followDue(watch); due && (!next || *due < *next)) next = due;
  for (const FolderState& state : watch.states) {
    const std::optional<WatchTime> due = dueTime(state);
    if (due && (!next || *due < *next)) next = due;
  }
  if (!next) return -1;
  if (*next <= now) return 0;
  // Rounded up, so that a wait never ends just before the time it waits for.
  return static_cast<int>(std::chrono::ceil<milliseconds>(*next - now).count());
}

// A folder joins the watch, in the last place.
std::size_t addFolder(Watch& watch, const WatchedFolder& folder) {
  FolderState state;
  state.where = folder;
  state.way = wayUp(folder);
  state.watches.assign(state.way.size(), -1);
  watch.states.push_back(std::move(state));
  startWatching(watch, watch.states.size() - 1);
  return watch.states.size() - 1;
}

// A folder leaves the watch; the others keep their places.
void dropFolder(Watch& watch, std::size_t i) {
  dropWatches(watch, i);
  watch.states[i].dropped = true;
  watch.states[i].firstChange.reset();
  watch.states[i].failed = false;
}

bool anyPolled(const Watch& watch) {
  return std::any_of(watch.states.begin(), watch.states.end(),
                     [](const FolderState& state) { return state.polled && !state.dropped; }) ||
         std::any_of(watch.follows.begin(), watch.follows.end(),
                     [](const FollowState& f) { return f.polled; });
}

// The followed folders become `wanted`: each watched before the old watches
// are closed, so that no change between the two is lost. One that cannot be
// watched is polled, which is said once; one not there yet is seen from above.
void setFollows(Watch& watch, const std::vector<FollowedFolder>& wanted) {
  std::vector<FollowState> follows;
  std::unordered_map<long, std::vector<std::size_t>> roles;
  for (const FollowedFolder& folder : wanted) {
    FollowState state{folder, -1, !watch.useEvents};
    if (watch.useEvents) {
      const AddedWatch added = watch.events.add(folder.folder);
      state.id = added.id;
      if (added.id >= 0) {
        roles[added.id].push_back(follows.size());
      } else if (added.error != ENOENT) {
        state.polled = true;
        if (std::find(watch.saidPolled.begin(), watch.saidPolled.end(), folder.folder) ==
            watch.saidPolled.end()) {
          watch.saidPolled.push_back(folder.folder);
          watch.notice(folderNotice(folder.folder, added.why + ": it is polled"));
        }
      }
    }
    follows.push_back(std::move(state));
  }
  for (const auto& old : watch.followRoles) {
    if (!roles.contains(old.first) && !watch.roles.contains(old.first)) watch.events.remove(old.first);
  }
  watch.follows = std::move(follows);
  watch.followRoles = std::move(roles);
}

// The driver looks again at which folders the watch serves: those that join
// it are made within the quiet window, those that leave it are no longer
// watched; a folder still gone after it is said to be.
void lookAtFollowed(Watch& watch, WatchTime now) {
  watch.followFirst.reset();
  if (std::optional<Followed> followed = watch.follow()) {
    for (std::size_t i : followed->dropped) {
      if (i < watch.states.size()) dropFolder(watch, i);
    }
    for (const WatchedFolder& folder : followed->added) {
      const std::size_t i = addFolder(watch, folder);
      watch.states[i].gone = !isFolder(folder.folder);
      changed(watch.states[i], now);
    }
    setFollows(watch, followed->followed);
  }
  for (FolderState& state : watch.states) {
    if (state.goneUnsaid && state.gone && !state.dropped) watch.notice(goneNotice(state.where.folder));
    state.goneUnsaid = false;
  }
}

// Nothing but the waiting: a watch that polls every folder.
EventSource waitOnly() {
  EventSource source;
  source.await = [](int timeoutMs, std::vector<FolderEvent>&) {
    std::this_thread::sleep_for(milliseconds(timeoutMs < 0 ? int{defaultPollMs} : timeoutMs));
    return true;
  };
  return source;
}

}  // namespace

Failure watchWith(const EventSource& events, const WatchClock& clock,
                  const std::vector<WatchedFolder>& folders, const WatchSettings& settings,
                  const WatchHooks& hooks) {
  // The notices of the watch's start come after the first pass, as they came
  // when the watch started behind it.
  std::vector<Failure> startNotices;
  const WatchNotice held = [&](const Failure& line) { startNotices.push_back(line); };
  Watch watch{events, clock, held, !settings.pollMs, {}, {}, hooks.follow, {}, {}, {}, std::nullopt, {}};
  // A polled folder listed before the first pass: one changed while it runs
  // differs at the first poll.
  for (const WatchedFolder& folder : folders) addFolder(watch, folder);
  setFollows(watch, settings.followed);
  const std::vector<std::size_t> failed = hooks.firstPass();
  for (const Failure& line : startNotices) hooks.notice(line);
  watch.notice = hooks.notice;
  std::vector<std::size_t> all;
  for (std::size_t i = 0; i < watch.states.size(); ++i) {
    // The first pass's own writes are in the stamp: their events start no cycle.
    watch.states[i].gone = !isFolder(watch.states[i].where.folder);
    all.push_back(i);
  }
  settle(watch, all, failed, clock());
  const milliseconds pollEvery(settings.pollMs.value_or(defaultPollMs));
  std::optional<WatchTime> nextPoll;
  std::vector<FolderEvent> changes;
  for (;;) {
    WatchTime now = clock();
    if (!anyPolled(watch)) {
      nextPoll.reset();
    } else if (!nextPoll) {
      nextPoll = now + pollEvery;
    } else if (*nextPoll <= now) {
      pollFolders(watch, now);
      nextPoll = now + pollEvery;
    }
    if (const std::optional<WatchTime> due = followDue(watch); due && *due <= now) lookAtFollowed(watch, now);
    runDue(watch, hooks.runCycle, now);
    changes.clear();
    if (!events.await(timeout(watch, clock(), nextPoll), changes)) return {};
    now = clock();
    for (const FolderEvent& change : changes) take(watch, change, now);
  }
}

Failure watchFolders(const std::vector<WatchedFolder>& folders, const WatchSettings& settings,
                     const WatchHooks& hooks) {
  const WatchClock clock = [] { return std::chrono::steady_clock::now(); };
  if (settings.pollMs) return watchWith(waitOnly(), clock, folders, settings, hooks);
  std::optional<Failure> failure;
  const std::optional<EventSource> events = systemEvents(failure);
  if (!events) {
    hooks.firstPass();
    return *failure;
  }
  return watchWith(*events, clock, folders, settings, hooks);
}

}  // namespace embedgen
