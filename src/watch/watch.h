#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/failure.h"

// Keeping asset classes current while their folders change: which folders
// changed and when their classes are made again. Making a class is the
// driver's: this room only says which, and never prints.
namespace embedgen {

struct WatchedFolder {
  std::string folder;     // its full path, as the messages name it
  std::string parent;     // where its class file is
  std::string classFile;  // the class file's full path
  // The highest folder watched on its way up (the parent at least): a
  // folder above it removed or made again is seen there.
  std::string top;
};

// A folder watched for which folders the watch serves, not for a class of
// its own: a folder or class file made, renamed or removed in it, or the list
// of folders or the project's settings saved, makes the driver look again.
struct FollowedFolder {
  std::string folder;                   // its full path
  std::optional<std::string> onlyName;  // set: only this entry of it counts
  bool operator==(const FollowedFolder&) const = default;
};

struct WatchSettings {
  std::optional<unsigned> pollMs;  // set: every folder is polled this often, no events used
  std::vector<FollowedFolder> followed = {};
};

// The first pass over every folder, between one begin and one end line;
// returns the folders whose class could not be made.
using FirstPass = std::function<std::vector<std::size_t>()>;

// Makes the classes of the given folders again, in their order, between one
// begin and one end line; returns those whose class could not be made.
using CycleRun = std::function<std::vector<std::size_t>(const std::vector<std::size_t>& folders)>;

// Says what the watch cannot do as asked (a folder polled, a folder gone), as a warning.
using WatchNotice = std::function<void(const Failure& notice)>;

// What the driver found when it looked again: folders that join the watch
// (after the last, in this order, so that they are numbered as it numbers
// them), folders that leave it quietly, and the folders to follow from now on.
struct Followed {
  std::vector<WatchedFolder> added;
  std::vector<std::size_t> dropped;
  std::vector<FollowedFolder> followed;
};

// Nothing when it could not look (it said why in a notice): all stays as it was.
using Follow = std::function<std::optional<Followed>()>;

struct WatchHooks {
  FirstPass firstPass;
  CycleRun runCycle;
  WatchNotice notice;
  Follow follow = {};  // empty: the folders watched are the ones the watch started with
};

// What the system says happened in or to a watched folder.
enum class EventKind {
  entry,     // an entry came, went or was renamed
  written,   // an entry's bytes were written
  attrib,    // a mode or attribute changed
  gone,      // the watched folder itself was removed or renamed away, or cannot be read
  overflow,  // events were lost: every folder must be looked at again
};

struct FolderEvent {
  EventKind kind = EventKind::entry;
  long watch = -1;        // the watched folder, as `add` named it; not for overflow
  std::string name;       // the entry's; empty: the watched folder itself
  bool anyEntry = false;  // the system names no entry (kqueue): any of them may be meant
};

struct AddedWatch {
  long id = -1;     // the same for the same folder, another for a folder made anew under the name
  int error = 0;    // ENOENT: nothing there yet
  std::string why;  // why it cannot be watched, in the system's words
};

// A system's change events: each back-end only opens, closes, reads and
// translates; which folder a watch serves is the loop's.
struct EventSource {
  std::function<AddedWatch(const std::string& path)> add;
  std::function<void(long id)> remove;
  // Waits until events come or timeoutMs passes (negative: no limit) and
  // appends them; false ends the watch, which no system's source does.
  std::function<bool(int timeoutMs, std::vector<FolderEvent>& events)> await;
  // Set where the folder's file system reports no changes made elsewhere: why.
  std::function<std::optional<std::string>(const std::string& folder)> silentWhy;
  bool namesIgnoreCase = false;
};

using WatchTime = std::chrono::steady_clock::time_point;
using WatchClock = std::function<WatchTime()>;

// Runs the first pass once the folders are watched, so that a change made
// while it runs or just after its end line starts a cycle; then watches until
// the process is ended: returns only when the system gives no way to watch at
// all, with why (after the first pass all the same).
Failure watchFolders(const std::vector<WatchedFolder>& folders, const WatchSettings& settings,
                     const WatchHooks& hooks);

// The same over the given events and clock; with pollMs set, `events` only waits.
Failure watchWith(const EventSource& events, const WatchClock& clock,
                  const std::vector<WatchedFolder>& folders, const WatchSettings& settings,
                  const WatchHooks& hooks);

// How long a folder must be quiet before its class is made, how often at
// most while changes keep coming, and how often a class that could not be
// made is tried again.
inline constexpr int quietWindowMs = 50;
inline constexpr int busyIntervalMs = 500;
inline constexpr int retryMs = 2000;
inline constexpr unsigned defaultPollMs = 1000;

}  // namespace embedgen
