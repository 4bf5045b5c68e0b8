#pragma once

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
};

struct WatchSettings {
  std::optional<unsigned> pollMs;  // set: every folder is polled this often, no events used
};

// The first pass over every folder, between one begin and one end line.
using FirstPass = std::function<void()>;

// Makes the classes of the given folders again, in their order, between one
// begin and one end line.
using CycleRun = std::function<void(const std::vector<std::size_t>& folders)>;

// Says what the watch cannot do as asked (a folder polled, a folder gone), as a warning.
using WatchNotice = std::function<void(const Failure& notice)>;

// Runs the first pass once the folders are watched, so that a change made
// while it runs or just after its end line starts a cycle; then watches until
// the process is ended: returns only when the system gives no way to watch at
// all, with why (after the first pass all the same).
Failure watchFolders(const std::vector<WatchedFolder>& folders, const WatchSettings& settings,
                     const FirstPass& firstPass, const CycleRun& runCycle, const WatchNotice& notice);

// How long a folder must be quiet before its class is made, and how often
// at most while changes keep coming.
inline constexpr int quietWindowMs = 50;
inline constexpr int busyIntervalMs = 500;
inline constexpr unsigned defaultPollMs = 1000;

}  // namespace embedgen
