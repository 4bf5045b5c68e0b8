#include "watch/watch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "catalogue/catalogue.h"
#include "platform/platform.h"
#include "util/path.h"
#include "watch/events.h"

namespace embedgen {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

// A polled folder's entries, sorted; empty with `present` false where it is gone.
struct Listing {
  bool present = false;
  std::vector<std::string> names;
  bool operator==(const Listing&) const = default;
};

Listing listingOf(const std::string& path) {
  return lookAt(path, [](const fs::path& at) {
    Listing listing;
    std::error_code error;
    fs::directory_iterator entries(at, error);
    if (error) return listing;
    listing.present = true;
    for (const fs::directory_entry& entry : entries) {
      const std::u8string spelt = entry.path().filename().u8string();
      const std::string name(spelt.begin(), spelt.end());
      if (kindOfExtension(extensionOf(name))) listing.names.push_back(name);
    }
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
  });
}

struct FolderState {
  bool polled = false;
  bool gone = false;
  std::optional<Clock::time_point> firstChange;  // of the changes not yet made into the class
  Clock::time_point lastChange{};
  Stamp classStamp;  // as the last cycle left the class file
  Listing listing;   // polled folders only
};

struct Watch {
  const std::vector<WatchedFolder>& folders;
  std::vector<FolderState> states;
  const WatchNotice& notice;
  EventSource* source = nullptr;
};

void changed(FolderState& state, Clock::time_point now) {
  if (state.gone) return;
  if (!state.firstChange) state.firstChange = now;
  state.lastChange = now;
}

// When the folder's class is due: a quiet window after the last change, but
// no later than the busy interval after the first.
Clock::time_point dueTime(const FolderState& state) {
  return std::min(state.lastChange + std::chrono::milliseconds(quietWindowMs),
                  *state.firstChange + std::chrono::milliseconds(busyIntervalMs));
}

void rewatch(Watch& watch, std::size_t i) {
  std::vector<Failure> notices;
  if (watch.source != nullptr && !watch.states[i].polled && !watchFolderAgain(*watch.source, i, notices)) {
    watch.states[i].polled = true;
    watch.states[i].listing = listingOf(watch.folders[i].folder);
  }
  for (const Failure& failure : notices) watch.notice(failure);
}

// Looks whether the folder is there: gone, it is said once; back, or made anew
// under its name, it is watched again and its class made.
void goneOrBack(Watch& watch, std::size_t i, Clock::time_point now) {
  FolderState& state = watch.states[i];
  const std::string& folder = watch.folders[i].folder;
  const bool present = isFolder(folder);
  if (!state.gone && !present) {
    state.gone = true;
    state.firstChange.reset();
    if (watch.source != nullptr && !state.polled) unwatchFolder(*watch.source, i);
    watch.notice({"folder " + embedgen::quoted(folder),
                  "it was removed or renamed away: its class is made again when it is back"});
  } else if (present) {
    state.gone = false;
    rewatch(watch, i);
    changed(state, now);
  }
}

void take(Watch& watch, const Change& change, Clock::time_point now) {
  if (change.kind == ChangeKind::overflow) {
    watch.notice(
        {"change events", "the system lost some (its queue overflowed): every folder is listed again"});
    for (std::size_t i = 0; i < watch.states.size(); ++i) goneOrBack(watch, i, now);
    return;
  }
  FolderState& state = watch.states[change.folder];
  if (change.kind == ChangeKind::self) {
    goneOrBack(watch, change.folder, now);
  } else if (change.kind == ChangeKind::parent) {
    if (stampOf(watch.folders[change.folder].classFile) != state.classStamp) changed(state, now);
  } else {
    changed(state, now);
  }
}

void pollFolders(Watch& watch, Clock::time_point now) {
  for (std::size_t i = 0; i < watch.states.size(); ++i) {
    FolderState& state = watch.states[i];
    if (!state.polled) continue;
    Listing listing = listingOf(watch.folders[i].folder);
    if (listing.present == state.gone) {
      goneOrBack(watch, i, now);
    }
    if (listing != state.listing ||
        (!state.gone && stampOf(watch.folders[i].classFile) != state.classStamp)) {
      changed(state, now);
    }
    state.listing = std::move(listing);
  }
}

void runDue(Watch& watch, const CycleRun& runCycle, Clock::time_point now) {
  std::vector<std::size_t> due;
  for (std::size_t i = 0; i < watch.states.size(); ++i) {
    const FolderState& state = watch.states[i];
    if (state.firstChange && !state.gone && dueTime(state) <= now) due.push_back(i);
  }
  if (due.empty()) return;
  for (std::size_t i : due) {
    watch.states[i].firstChange.reset();
    if (watch.states[i].polled) watch.states[i].listing = listingOf(watch.folders[i].folder);
  }
  runCycle(due);
  for (std::size_t i : due) watch.states[i].classStamp = stampOf(watch.folders[i].classFile);
}

// Milliseconds until the next class is due or the next poll; -1 for none.
int timeout(const Watch& watch, Clock::time_point now, std::optional<Clock::time_point> nextPoll) {
  std::optional<Clock::time_point> next = nextPoll;
  for (const FolderState& state : watch.states) {
    if (state.firstChange && !state.gone && (!next || dueTime(state) < *next)) next = dueTime(state);
  }
  if (!next) return -1;
  if (*next <= now) return 0;
  // Rounded up, so that a wait never ends just before the time it waits for.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*next - now).count());
}

}  // namespace

Failure polledNotice(const std::string& folder, const std::string& why) {
  return {"folder " + embedgen::quoted(folder), why + ": it is polled"};
}

Failure watchFolders(const std::vector<WatchedFolder>& folders, const WatchSettings& settings,
                     const FirstPass& firstPass, const CycleRun& runCycle, const WatchNotice& notice) {
  Watch watch{folders, std::vector<FolderState>(folders.size()), notice, nullptr};
  std::vector<bool> polled(folders.size(), true);
  std::vector<Failure> notices;
  if (!settings.pollMs) {
    std::optional<Failure> failure;
    watch.source = openEvents(folders, polled, notices, failure);
    if (watch.source == nullptr) {
      firstPass();
      for (const Failure& line : notices) notice(line);
      return *failure;
    }
  }
  // A polled folder listed before the first pass: one changed while it runs
  // differs at the first poll.
  for (std::size_t i = 0; i < folders.size(); ++i) {
    watch.states[i].polled = polled[i];
    if (polled[i]) watch.states[i].listing = listingOf(folders[i].folder);
  }
  firstPass();
  // After the pass, as they came when the watch started behind it.
  for (const Failure& line : notices) notice(line);
  const auto pollEvery = std::chrono::milliseconds(settings.pollMs.value_or(defaultPollMs));
  for (std::size_t i = 0; i < folders.size(); ++i) {
    // The first pass's own writes are in the stamp: their events start no cycle.
    watch.states[i].gone = !isFolder(folders[i].folder);
    watch.states[i].classStamp = stampOf(folders[i].classFile);
  }
  std::optional<Clock::time_point> nextPoll;
  std::vector<Change> changes;
  for (;;) {
    Clock::time_point now = Clock::now();
    const bool anyPolled = std::any_of(watch.states.begin(), watch.states.end(),
                                       [](const FolderState& state) { return state.polled; });
    if (!anyPolled) {
      nextPoll.reset();
    } else if (!nextPoll) {
      nextPoll = now + pollEvery;
    } else if (*nextPoll <= now) {
      pollFolders(watch, now);
      nextPoll = now + pollEvery;
    }
    runDue(watch, runCycle, now);
    now = Clock::now();
    const int waitMs = timeout(watch, now, nextPoll);
    changes.clear();
    if (watch.source != nullptr) {
      awaitChanges(*watch.source, waitMs, changes);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
    now = Clock::now();
    for (const Change& change : changes) take(watch, change, now);
  }
}

}  // namespace embedgen
