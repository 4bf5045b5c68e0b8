/*
 * Runs the watch loop through watchWith against a FakeSystem, which answers the loop's add, remove
 * and await calls from a per-case script of timed file changes, and a Game, which owns a temporary
 * game folder and records when the loop cycled, what it noticed and when the driver looked again.
 * Each case in the table sets up a Game, run() hands the loop the FakeSystem's EventSource, its
 * clock and hooks that write the class, and the recorded times are compared with the expected
 * ones. Events reach the loop only for folders the FakeSystem holds a watch on, so a cycle
 * expected after a folder comes back also proves the loop watched it again. A last test, on Linux
 * only, reads real inotify events around replaceTextFile.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "outfile/outfile.h"
#include "test_support.h"
#include "watch/watch.h"

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

// The watch's loop driven by a scripted file system's events and a clock
// that moves only when the loop waits: every rule of its timing and its
// filters is seen in the milliseconds of its cycles, with no real wait.
namespace embedgen::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// One scripted change: await runs `change` once the clock reaches `atMs`, and moves the clock
// straight there.
struct Step {
  int atMs;
  std::function<void()> change;
};

// The system under the loop: folders are watched as they exist on disk, a
// folder made anew gets another watch, and events come as the script sends them.
struct FakeSystem {
  // The clock: `now` moves only inside await, so msNow() is the time the loop has spent waiting
  // since `start`.
  WatchTime start{};
  WatchTime now{};
  std::vector<Step> script;  // in time order
  // Index of the first step not yet run; steps run strictly in list order.
  std::size_t nextStep = 0;
  // Once a wait would pass this many ms and no step is due, await returns false instead of
  // waiting; the cases' expected lists show that the run ends there.
  int endMs = 6000;
  // Ids start at 1, so -1 is free to mean "not watched" in idOf and in the overflow events the
  // cases push.
  long nextId = 1;
  std::map<std::string, long> watched;
  std::set<std::string> unwatchable;  // past the system's limit
  std::set<std::string> silent;       // on a network file system
  // Events queued by send, or pushed directly by a step, handed to the loop by the next await.
  std::vector<FolderEvent> pending;

  // duration_cast truncates, so a clock at 150.9 ms reads as 150.
  int msNow() const {
    return static_cast<int>(std::chrono::duration_cast<milliseconds>(now - start).count());
  }

  // Gives -1 for a path with no watch, which send relies on to drop events a real system would
  // never deliver.
  long idOf(const std::string& path) const {
    const auto found = watched.find(path);
    return found == watched.end() ? -1 : found->second;
  }

  // Something happened to `name` in the folder `in`, if the loop watches it.
  void send(EventKind kind, const std::string& in, const std::string& name = "") {
    // An event in an unwatched folder is dropped, so a case expecting a cycle after a folder
    // returns also proves the loop re-added its watch.
    if (idOf(in) >= 0) pending.push_back({kind, idOf(in), name, false});
  }

  // The folder and all below it are gone: their watches end.
  void forget(const std::string& path) {
    // Drops every watched path that begins with `path`: the folder itself and everything below it.
    std::erase_if(watched, [&](const auto& entry) { return entry.first.starts_with(path); });
  }

  // Checks in this order: the limit of watches (ENOSPC), a file where a folder was asked for
  // (ENOTDIR), then a missing path (ENOENT).
  AddedWatch add(const std::string& path) {
    if (unwatchable.contains(path)) return {-1, ENOSPC, "no more folders can be watched"};
    std::error_code error;
    // As inotify's IN_ONLYDIR takes a file.
    if (fs::exists(path, error) && !fs::is_directory(path, error))
      return {-1, ENOTDIR, "it cannot be watched (Not a directory)"};
    // is_directory with an error_code reports false for a missing path rather than throwing.
    if (!fs::is_directory(path, error)) return {-1, ENOENT, "gone"};
    // A path already watched keeps its old id; nextId still advances, because the argument is
    // evaluated before try_emplace, so ids stay unique.
    return {watched.try_emplace(path, nextId++).first->second, 0, ""};
  }

  // Three outcomes: run the next step if nothing is pending and it is due within the timeout (or
  // the wait has none); else deliver pending events without moving the clock; else let the timeout
  // pass. E.g. at 100 ms with a 500 ms timeout and the next step at 2500, the clock moves to 600
  // and true comes back with no events.
  bool await(int timeoutMs, std::vector<FolderEvent>& events) {
    if (pending.empty() && nextStep < script.size() &&
        (timeoutMs < 0 || script[nextStep].atMs <= msNow() + timeoutMs)) {
      // max keeps the clock from going back when a step's time has already passed.
      now = std::max(now, start + milliseconds(script[nextStep].atMs));
      script[nextStep++].change();
      events.insert(events.end(), pending.begin(), pending.end());
      pending.clear();
      // True even when the step sent nothing, as the polled cases' steps only change the disk.
      return true;
    }
    if (!pending.empty()) {
      events.insert(events.end(), pending.begin(), pending.end());
      pending.clear();
      return true;
    }
    // No step left and no timeout, or a wait that would pass endMs: the loop is told there is
    // nothing more.
    if (timeoutMs < 0 || msNow() + timeoutMs > endMs) return false;
    now += milliseconds(timeoutMs);
    return true;
  }

  // Every callback captures this, so the FakeSystem must outlive the loop that uses the
  // EventSource.
  EventSource source() {
    EventSource events;
    events.add = [this](const std::string& path) { return add(path); };
    events.remove = [this](long id) {
      std::erase_if(watched, [&](const auto& e) { return e.second == id; });
    };
    events.await = [this](int timeoutMs, std::vector<FolderEvent>& out) { return await(timeoutMs, out); };
    // A path in `silent` gets a reason, which the loop reports as a notice ending in "it is
    // polled".
    events.silentWhy = [this](const std::string& path) -> std::optional<std::string> {
      if (silent.contains(path)) return "its file system (NFS) reports no changes";
      return std::nullopt;
    };
    return events;
  }
};

// A game whose forest folder is watched from the game's root, its class made by the cycles.
struct Game {
  // Members initialise in declaration order, so root is set before world, forest, classFile and
  // top are built from it.
  std::string root = uniqueTempDir();
  std::string world = root + "/src/world";
  std::string forest = world + "/forest";
  std::string classFile = world + "/xForest.as";
  std::string top = root;  // the folder the watch started in
  FakeSystem system;
  std::vector<int> cycles;  // when each ran, in ms
  std::vector<std::string> notices;
  int failuresLeft = 0;  // cycles (the first pass's too) that cannot make the class
  std::optional<unsigned> pollMs;
  // The folders followed for which folders are watched, and what the driver
  // finds when it looks again (by default: no change).
  std::vector<FollowedFolder> followed;
  std::function<Followed(Game&)> findAgain;
  std::vector<int> looks;  // when the driver looked again, in ms

  // The forest starts with one picture and the class already present, which is what a first pass
  // starts from.
  Game() {
    fs::create_directories(forest);
    writeFile(forest + "/Tree.png", "t");
    writeFile(classFile, "class 0");
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~Game() {
    std::error_code error;
    fs::remove_all(root, error);
  }
  // Copies are barred: each destructor would remove the same folder, and run's callbacks capture
  // this Game by reference.
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  static std::string uniqueTempDir() {
    std::random_device seed;
    // random_device gives each Game its own folder; generic_string uses '/', which the members'
    // paths are joined with.
    const fs::path dir = fs::temp_directory_path() / ("embedgen-loop-" + std::to_string(seed()));
    fs::create_directories(dir);
    return dir.generic_string();
  }

  // A cycle writes the class, and its own write comes back as events.
  std::vector<std::size_t> cycle(bool forestDue = true) {
    // A failing cycle writes nothing and sends nothing, and hands back 0, the index of the
    // forest's entry in the one-folder list given to watchWith.
    if (failuresLeft > 0) {
      --failuresLeft;
      return {0};
    }
    // Only the forest's class is written, and only while the forest exists; the write is echoed as
    // an entry and an attrib in world, and the expected cycle lists show one cycle per change, so
    // the loop must not take these echoes for new changes.
    if (forestDue && fs::is_directory(forest)) {
      writeFile(classFile, "class " + std::to_string(cycles.size()));
      system.send(EventKind::entry, world, "xForest.as");
      system.send(EventKind::attrib, world, "xForest.as");
    }
    return {};
  }

  // The first hook is the first pass and is not timed, so `cycles` holds only the loop's later
  // cycles; the second records the time and then writes the class if entry 0 is due.
  void run() {
    const EventSource events = system.source();
    WatchHooks hooks{[&] { return cycle(); },
                     [&](const std::vector<std::size_t>& due) {
                       cycles.push_back(system.msNow());
                       return cycle(due.front() == 0);
                     },
                     [&](const Failure& line) { notices.push_back(line.what + ": " + line.why); },
                     {}};
    // follow is set only when folders are followed; with no findAgain it finds nothing added or
    // removed and the same followed list.
    if (!followed.empty()) {
      hooks.follow = [&]() -> std::optional<Followed> {
        looks.push_back(system.msNow());
        return findAgain ? findAgain(*this) : Followed{{}, {}, followed};
      };
    }
    // The clock given to the loop is the FakeSystem's, so no real time passes; the watched entry
    // is the forest, its parent, its class and the starting folder.
    watchWith(
        events, [&] { return system.now; }, {{forest, world, classFile, top}}, {pollMs, followed}, hooks);
  }

  // Matches a part of any notice line, each built as what + ": " + why.
  bool noticed(const std::string& part) const {
    return std::any_of(notices.begin(), notices.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }
};

// Each case gives the ms of the cycles and looks it expects, and notice parts that must or must
// not appear.
TEST(WatchLoop, ScriptedChangesMakeTheClassAtTheirTimes) {
  const struct {
    const char* label;
    std::function<void(Game&)> setup;
    std::vector<int> cycles;  // in ms
    // An empty notice or unsaid skips that check.
    const char* notice = "";
    std::vector<int> looks = {};  // when the driver looked again at which folders are watched
    const char* unsaid = "";
  } cases[] = {
      {"a picture comes: the quiet window after it",
       [](Game& g) {
         // A picture added at 100 ms gives one cycle at 150: a 50 ms quiet window after the last
         // change.
         g.system.script = {{100, [&g] { g.system.send(EventKind::entry, g.forest, "Bush.png"); }}};
       },
       {150}},
      {"a save of a picture's bytes changes no name",
       [](Game& g) {
         // Bytes written and attributes changed in an existing picture, with no name added or
         // removed, bring no cycle.
         g.system.script = {{100, [&g] { g.system.send(EventKind::written, g.forest, "Tree.png"); }},
                            {200, [&g] { g.system.send(EventKind::attrib, g.forest, "Tree.png"); }}};
       },
       {}},
      {"a ._ file's bytes decide whether it is an asset",
       [](Game& g) {
         // A "._" name written at 100 ms is enough for a cycle at 150, unlike the picture save
         // above.
         g.system.script = {{100, [&g] { g.system.send(EventKind::written, g.forest, "._Tree.png"); }}};
       },
       {150}},
      {"changes every 20 ms: at most every 500 ms",
       [](Game& g) {
         // Changes every 20 ms from 100 to 1000 give a cycle at 600, 500 ms after the first, and
         // one at 1050, 50 ms after the last.
         for (int at = 100; at <= 1000; at += 20) {
           g.system.script.push_back({at, [&g] { g.system.send(EventKind::entry, g.forest, "Bush.png"); }});
         }
       },
       {600, 1050}},
      {"the class edited by hand is made again",
       [](Game& g) {
         // The class is rewritten with other bytes, so it differs from what the last cycle wrote.
         g.system.script = {{100, [&g] {
                               writeFile(g.classFile, "mine, a longer class");
                               g.system.send(EventKind::written, g.world, "xForest.as");
                             }}};
       },
       {150}},
      {"the class's time or mode alone changes nothing",
       [](Game& g) {
         g.system.script = {{100, [&g] { g.system.send(EventKind::attrib, g.world, "xForest.as"); }}};
       },
       {}},
      {"lost events: the folder is listed again",
       [](Game& g) {
         g.system.script = {{100, [&g] {
                               // An overflow names no folder, so it goes straight into pending
                               // with id -1 instead of through send.
                               g.system.pending.push_back({EventKind::overflow, -1, "", false});
                             }}};
       },
       {150},
       "lost change events"},
      {"the folder gone and back, then its new self's events",
       [](Game& g) {
         // The forest gone at 100 and back at 300 gives a cycle at 350; Moss.png at 500 reaches
         // the loop only if it watched the new forest, hence the cycle at 550.
         g.system.script = {{100,
                             [&g] {
                               fs::remove_all(g.forest);
                               g.system.send(EventKind::gone, g.forest);
                               g.system.forget(g.forest);
                               g.system.send(EventKind::entry, g.world, "forest");
                             }},
                            {300,
                             [&g] {
                               fs::create_directories(g.forest);
                               g.system.send(EventKind::entry, g.world, "forest");
                             }},
                            {500, [&g] { g.system.send(EventKind::entry, g.forest, "Moss.png"); }}};
       },
       {350, 550},
       "removed or renamed away"},
      {"the parent gone and made again: seen from above it",
       [](Game& g) {
         g.system.script = {{100,
                             [&g] {
                               fs::remove_all(g.world);
                               g.system.send(EventKind::gone, g.forest);
                               g.system.send(EventKind::gone, g.world);
                               // Forgetting world also drops the forest's watch, as both paths
                               // begin with it; the return is seen through root/src.
                               g.system.forget(g.world);
                               g.system.send(EventKind::entry, g.root + "/src", "world");
                             }},
                            {300, [&g] {
                               fs::create_directories(g.forest);
                               g.system.send(EventKind::entry, g.root + "/src", "world");
                             }}};
       },
       {350},
       "removed or renamed away"},
      {"a grandparent renamed away and back",
       [](Game& g) {
         g.system.script = {{100,
                             [&g] {
                               // Only root sees the rename; everything under src loses its watch.
                               fs::rename(g.root + "/src", g.root + "/old");
                               g.system.send(EventKind::entry, g.root, "src");
                               g.system.forget(g.root + "/src");
                             }},
                            {300, [&g] {
                               fs::rename(g.root + "/old", g.root + "/src");
                               g.system.send(EventKind::entry, g.root, "src");
                             }}};
       },
       {350},
       "removed or renamed away"},
      // The folder the watch started in is the process's current folder: the
      // system tells nothing of its own removal, only of its name's.
      {"the folder the watch started in removed and made again: seen from the one above it",
       [](Game& g) {
         g.top = g.world;
         g.system.script = {{100,
                             [&g] {
                               fs::remove_all(g.forest);
                               g.system.send(EventKind::gone, g.forest);
                               g.system.forget(g.forest);
                               g.system.send(EventKind::entry, g.world, "forest");
                             }},
                            {120,
                             [&g] {
                               // Unlike the forest above, world sends no gone event of its own,
                               // only an entry in src.
                               fs::remove_all(g.world);
                               g.system.send(EventKind::entry, g.root + "/src", "world");
                               g.system.forget(g.world);
                             }},
                            {300, [&g] {
                               fs::create_directories(g.forest);
                               g.system.send(EventKind::entry, g.root + "/src", "world");
                             }}};
       },
       {350},
       "removed or renamed away"},
      {"the folder the watch started in gone with the one above it, then back: seen from the nearest "
       "folder that exists, watched only while it is gone",
       [](Game& g) {
         g.top = g.world;
         g.system.script = {{100,
                             [&g] {
                               fs::remove_all(g.root + "/src");
                               g.system.send(EventKind::gone, g.forest);
                               g.system.send(EventKind::entry, g.world, "forest");
                               g.system.send(EventKind::entry, g.root + "/src", "world");
                               g.system.send(EventKind::gone, g.root + "/src");
                               g.system.forget(g.root + "/src");
                             }},
                            {300,
                             [&g] {
                               fs::create_directories(g.forest);
                               g.system.send(EventKind::entry, g.root, "src");
                             }},
                            {500, [&g] {
                               // The root was watched only while src was missing; by 500 ms the
                               // forest is back and that watch must be gone.
                               EXPECT_EQ(g.system.idOf(g.root), -1) << "the root still watched";
                               g.system.send(EventKind::entry, g.forest, "Moss.png");
                             }}};
       },
       {350, 550},
       "removed or renamed away"},
      {"the folder a file for a while, then a folder again: watched, not polled",
       [](Game& g) {
         g.system.script = {{100,
                             [&g] {
                               fs::remove_all(g.forest);
                               // A file now holds the forest's name, so add answers ENOTDIR until
                               // it is a folder again; Moss.png at 500 gives a cycle only if the
                               // folder is watched, not polled.
                               writeFile(g.forest, "");
                               g.system.send(EventKind::gone, g.forest);
                               g.system.forget(g.forest);
                               g.system.send(EventKind::entry, g.world, "forest");
                             }},
                            {300,
                             [&g] {
                               fs::remove(g.forest);
                               fs::create_directories(g.forest);
                               g.system.send(EventKind::entry, g.world, "forest");
                             }},
                            {500, [&g] { g.system.send(EventKind::entry, g.forest, "Moss.png"); }}};
       },
       {350, 550},
       "removed or renamed away"},
      {"a class that cannot be made: tried every 2 s, and on a change of its mode",
       [](Game& g) {
         // The first pass and the timed retry at 2000 ms both fail; the class's attrib at 2500
         // brings the cycle at 2550, which makes it.
         g.failuresLeft = 2;
         g.system.script = {{2500, [&g] { g.system.send(EventKind::attrib, g.world, "xForest.as"); }}};
       },
       {2000, 2550}},
      {"a class that cannot be made: tried again on any change of the folder",
       [](Game& g) {
         // A picture's attrib alone brings no cycle in a made state, but with the first pass
         // failed it brings one at 750.
         g.failuresLeft = 1;
         g.system.script = {{700, [&g] { g.system.send(EventKind::attrib, g.forest, "Tree.png"); }}};
       },
       {750}},
      {"a network file system: polled",
       [](Game& g) {
         g.system.silent.insert(g.forest);
         // No event is sent for the new picture; the cycle at 1050 can come only from polling the
         // silent folder.
         g.system.script = {{100, [&g] { writeFile(g.forest + "/Bush.png", "b"); }}};
       },
       {1050},
       "reports no changes: it is polled"},
      {"past the system's limit of watches: polled",
       [](Game& g) {
         g.system.unwatchable.insert(g.forest);
         g.system.script = {{100, [&g] { writeFile(g.forest + "/Bush.png", "b"); }}};
       },
       {1050},
       "no more folders can be watched: it is polled"},
      {"polled: a picture turned into a folder",
       [](Game& g) {
         // With pollMs set no events are sent; the poll must see that a picture's name now holds a
         // folder.
         g.pollMs = 100;
         g.system.script = {{130, [&g] {
                               fs::remove(g.forest + "/Tree.png");
                               fs::create_directory(g.forest + "/Tree.png");
                             }}};
       },
       {250}},
      {"polled: a ._ file's bytes written",
       [](Game& g) {
         g.pollMs = 100;
         // Written before the run, so the first listing already has the ._ file; only its bytes
         // change at 130 ms.
         writeFile(g.forest + "/._a.png", "metadata");
         g.system.script = {{130, [&g] { writeFile(g.forest + "/._a.png", "a real picture, longer"); }}};
       },
       {250}},
      {"polled: the folder gone and back",
       [](Game& g) {
         g.pollMs = 100;
         g.system.script = {{130, [&g] { fs::remove_all(g.forest); }},
                            {430, [&g] { fs::create_directories(g.forest); }}};
       },
       {550},
       "removed or renamed away"},
      {"a class made in a followed folder: its folder joins the watch, its class made",
       [](Game& g) {
         g.followed = {{g.world, std::nullopt}};
         // looks is appended before findAgain runs, so size 1 means the first look, at 150 ms;
         // later looks add nothing again.
         g.findAgain = [](Game& game) {
           Followed found{{}, {}, game.followed};
           // Found once: the driver adds only what the watch does not have.
           if (game.looks.size() == 1)
             found.added.push_back(
                 {game.world + "/desert", game.world, game.world + "/xDesert.as", game.root});
           return found;
         };
         g.system.script = {
             {100,
              [&g] {
                fs::create_directories(g.world + "/desert");
                g.system.send(EventKind::entry, g.world, "desert");
                g.system.send(EventKind::entry, g.world, "xDesert.as");
              }},
             {300, [&g] { g.system.send(EventKind::entry, g.world + "/desert", "Dune.png"); }}};
       },
       {200, 350},
       "",
       {150}},
      {"a picture or a hidden file in a followed folder: no look again",
       [](Game& g) {
         // Neither the picture nor the hidden name brings a look; the picture still brings the
         // cycle at 150.
         g.followed = {{g.forest, std::nullopt}};
         g.system.script = {{100, [&g] {
                               g.system.send(EventKind::entry, g.forest, "Bush.png");
                               g.system.send(EventKind::entry, g.forest, ".embedgen-x1");
                             }}};
       },
       {150}},
      {"a folder removed with its class: it leaves the watch, unsaid",
       [](Game& g) {
         g.followed = {{g.world, std::nullopt}};
         // Every look reports entry 0 removed, so the forest leaves the watch: its return at 300
         // brings a look at 350 but no cycle, and no notice of its removal.
         g.findAgain = [](Game& game) { return Followed{{}, {0}, game.followed}; };
         g.system.script = {{100,
                             [&g] {
                               fs::remove_all(g.forest);
                               fs::remove(g.classFile);
                               g.system.send(EventKind::gone, g.forest);
                               g.system.forget(g.forest);
                               g.system.send(EventKind::entry, g.world, "forest");
                               g.system.send(EventKind::entry, g.world, "xForest.as");
                             }},
                            {300, [&g] {
                               fs::create_directories(g.forest);
                               g.system.send(EventKind::entry, g.world, "forest");
                             }}};
       },
       {},
       "",
       {150, 350},
       "removed or renamed away"},
      {"a folder removed, kept by the driver: said gone once it looked",
       [](Game& g) {
         // With no findAgain the driver keeps the forest, so its removal is noticed after the look
         // at 150.
         g.followed = {{g.world, std::nullopt}};
         g.system.script = {{100, [&g] {
                               fs::remove_all(g.forest);
                               g.system.send(EventKind::gone, g.forest);
                               g.system.forget(g.forest);
                               g.system.send(EventKind::entry, g.world, "forest");
                             }}};
       },
       {},
       "removed or renamed away",
       {150}},
      {"a list file: only its own name counts, its bytes written too",
       [](Game& g) {
         g.followed = {{g.root, "assets.txt"}};
         // notes.txt is ignored; only the list file's own write brings a look, at 250, and no
         // cycle.
         g.system.script = {{100, [&g] { g.system.send(EventKind::written, g.root, "notes.txt"); }},
                            {200, [&g] { g.system.send(EventKind::written, g.root, "assets.txt"); }}};
       },
       {},
       "",
       {250}},
      {"lost events: the driver looks again too",
       [](Game& g) {
         g.followed = {{g.world, std::nullopt}};
         g.system.script = {{100, [&g] {
                               g.system.pending.push_back({EventKind::overflow, -1, "", false});
                             }}};
       },
       {150},
       "lost change events",
       {150}},
      {"a followed folder past the limit of watches: said, and looked at as it is polled",
       [](Game& g) {
         // endMs 2500 ends the run early enough to see the two looks, at 1050 and 2050, of a src
         // that was never watched.
         g.system.endMs = 2500;
         g.system.unwatchable.insert(g.root + "/src");
         g.followed = {{g.root + "/src", std::nullopt}};
       },
       {},
       "no more folders can be watched: it is polled",
       {1050, 2050}},
  };
  // Each case gets its own Game, hence its own folder, clock and script.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Game game;
    c.setup(game);
    game.run();
    EXPECT_EQ(game.cycles, c.cycles);
    EXPECT_EQ(game.looks, c.looks);
    if (*c.notice != '\0') {
      EXPECT_TRUE(game.noticed(c.notice)) << testing::PrintToString(game.notices);
    }
    if (*c.unsaid != '\0') {
      EXPECT_FALSE(game.noticed(c.unsaid)) << testing::PrintToString(game.notices);
    }
  }
}

// A class renamed into place is reported as a name moved in, which some
// watchers (Royale's mxmlc --watch) take for no change of its text: its time
// is set after the rename, which they see as a write.
TEST(WatchLoop, ClassRenamedIntoPlaceIsReportedWritten) {
#ifndef __linux__
  GTEST_SKIP() << "read with inotify";
#else
  Game game;
  // Non-blocking, so the one read below takes only the events already queued by the replace and
  // cannot hang.
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(inotify_add_watch(fd, game.world.c_str(), IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE), 0);
  const Replacement replaced =
      replaceTextFile(game.classFile, [](const TextSink& sink) { return sink("new"); });
  ASSERT_FALSE(replaced.failure);
  // Aligned to inotify_event, so each header cast from the buffer is read aligned.
  alignas(inotify_event) char buffer[4096];
  const ssize_t size = read(fd, buffer, sizeof buffer);
  close(fd);
  bool movedIn = false;
  bool touchedAfter = false;
  // Records vary in length: each is a header followed by `len` bytes of name.
  for (ssize_t at = 0; at < size;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    // Events with no name, or for other names such as a temporary file, are skipped.
    if (event->len == 0 || std::string(event->name) != "xForest.as") continue;
    if ((event->mask & IN_MOVED_TO) != 0) movedIn = true;
    // An attrib or close-write counts only after the move-in, since it is the order the watchers
    // rely on.
    if ((event->mask & (IN_ATTRIB | IN_CLOSE_WRITE)) != 0 && movedIn) touchedAfter = true;
  }
  EXPECT_TRUE(movedIn);
  EXPECT_TRUE(touchedAfter);
#endif
}

}  // namespace
}  // namespace embedgen::test
