#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "util/failure.h"
#include "watch/watch.h"

// The system's change events, one source per platform (events_linux.cpp,
// events_kqueue.cpp, windows/events.cpp). Each says only where something may
// have changed; the cycle logic (watch.cpp) looks at what did.
namespace embedgen {

enum class ChangeKind {
  entries,   // an entry of the folder that may be an asset came, went or was renamed
  parent,    // the class file or the folder's own name in the parent was touched
  self,      // the folder itself was removed, renamed or had its permissions changed
  overflow,  // events were lost: every folder must be looked at again
};

struct Change {
  ChangeKind kind = ChangeKind::entries;
  std::size_t folder = 0;  // not for overflow
};

struct EventSource;

// Starts watching every folder and its parent. A folder that cannot be
// watched, or whose file system is known to deliver no events, is marked in
// `polled`, with a notice of why. Null when there are no events to be had at
// all, with why in `failure`.
EventSource* openEvents(const std::vector<WatchedFolder>& folders, std::vector<bool>& polled,
                        std::vector<Failure>& notices, std::optional<Failure>& failure);

// Waits until changes come or timeoutMs passes (negative: no time limit) and
// appends the changes that came.
void awaitChanges(EventSource& source, int timeoutMs, std::vector<Change>& changes);

// The notice of a folder polled instead of watched, and why: each system's
// events say it in these words.
Failure polledNotice(const std::string& folder, const std::string& why);

// The folder was removed or renamed away: its own watch is dropped.
void unwatchFolder(EventSource& source, std::size_t folder);

// The folder is back under its name: false when it cannot be watched (it is polled then).
bool watchFolderAgain(EventSource& source, std::size_t folder, std::vector<Failure>& notices);

}  // namespace embedgen
