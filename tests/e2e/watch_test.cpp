#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tool_runner.h"

// embedgen --watch as a user runs it beside a game's build: each scenario
// changes the asset folder under a running watch and ends once embedgen
// --check over the same folder agrees that the class is current.
namespace embedgen::test {
namespace {

namespace fs = std::filesystem;

const std::string cycleEnd = "embedgen: watch: end\n";

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Waits, generously, for what a scenario waits for; no test times the tool.
bool eventually(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// What a file is, to tell whether it was written again.
struct FileId {
  ino_t inode = 0;
  fs::file_time_type written{};
  bool operator==(const FileId&) const = default;
};

FileId idOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {};
  return {info.st_ino, fs::last_write_time(path)};
}

// A game whose forest folder is watched, named relative to the game's folder.
struct WatchedGame {
  ScopedTempDir tmp;
  std::string world = tmp.path + "/src/world";
  std::string forest = world + "/forest";
  std::string classPath = world + "/xForest.as";
  RunningTool watch;

  // With classWritten, the class is current before the watch starts: it writes nothing.
  explicit WatchedGame(const std::vector<std::string>& options = {}, bool classWritten = false,
                       const std::vector<std::string>& wrapper = {}) {
    makeDirs(forest);
    makeDirs(tmp.path + "/src/items");
    for (const char* name : {"Tree.png", "wolf.anm", "notes.txt"}) writeFile(forest + "/" + name, name);
    if (classWritten) {
      EXPECT_EQ(runTool(tmp.path, {"-q", "src/world/forest"}).status, 0);
    }
    std::vector<std::string> args{"--watch"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("src/world/forest");
    watch = startTool(tmp.path, args, wrapper);
    awaitCycles(1);
  }

  ~WatchedGame() {
    if (watch.pid > 0) endTool(watch, SIGKILL);
  }
  WatchedGame(const WatchedGame&) = delete;
  WatchedGame& operator=(const WatchedGame&) = delete;

  std::size_t cycles() const { return countOf(errorSoFar(watch), cycleEnd); }

  void awaitCycles(std::size_t count) const {
    EXPECT_TRUE(eventually([&] { return cycles() >= count; })) << errorSoFar(watch);
  }

  void awaitError(const std::string& part) const {
    EXPECT_TRUE(eventually([&] { return errorSoFar(watch).find(part) != std::string::npos; }))
        << errorSoFar(watch);
  }

  bool classCurrent() const { return runTool(tmp.path, {"--check", "src/world/forest"}).status == 0; }

  void awaitClassCurrent() const {
    EXPECT_TRUE(eventually([&] { return classCurrent(); })) << errorSoFar(watch);
  }

  // Ends the watch as Ctrl-C does; it leaves no temporary file behind.
  RunResult interrupt() {
    RunResult result = endTool(watch, SIGINT);
    watch.pid = -1;
    EXPECT_EQ(result.status, ctrlCStatus()) << result.err;
    EXPECT_EQ(listFolder(world), (std::vector<std::string>{"forest", "xForest.as"}));
    return result;
  }
};

void makeFiles(const std::string& folder, int count, std::chrono::microseconds apart) {
  for (int i = 0; i < count; ++i) {
    writeFile(folder + "/burst_" + std::to_string(i) + ".png", "x");
    if (apart.count() > 0) std::this_thread::sleep_for(apart);
  }
}

TEST(Watch, ChangeUnderTheWatchReachesTheClass) {
  const struct {
    const char* label;
    std::function<void(WatchedGame&)> change;
    std::vector<std::string> options;
    bool windowsToo = false;  // the Windows build is checked on the three commonest changes
  } cases[] = {
      {"new picture", [](WatchedGame& g) { writeFile(g.forest + "/Bush.png", "b"); }, {}, true},
      {"picture removed", [](WatchedGame& g) { fs::remove(g.forest + "/Tree.png"); }, {}, true},
      {"case-only rename",
       [](WatchedGame& g) { fs::rename(g.forest + "/Tree.png", g.forest + "/tree.png"); },
       {},
       true},
      {"1,000 files at once", [](WatchedGame& g) { makeFiles(g.forest, 1000, {}); }, {}},
      {"1,000 files 2 ms apart",
       [](WatchedGame& g) { makeFiles(g.forest, 1000, std::chrono::microseconds(2000)); },
       {}},
      {"class deleted", [](WatchedGame& g) { fs::remove(g.classPath); }, {}},
      {"class edited",
       [](WatchedGame& g) { writeFile(g.classPath, readFile(g.classPath) + "// mine\n"); },
       {}},
      {"polled", [](WatchedGame& g) { writeFile(g.forest + "/Bush.png", "b"); }, {"--poll=100"}},
  };
  for (const auto& c : cases) {
    if (windowsTool() && !c.windowsToo) continue;
    SCOPED_TRACE(c.label);
    WatchedGame game(c.options);
    ASSERT_TRUE(game.classCurrent()) << errorSoFar(game.watch);
    c.change(game);
    game.awaitClassCurrent();
    game.interrupt();
  }
}

const std::string appleDouble("\x00\x05\x16\x07 metadata", 13);

// Whatever happens to the folder, its parent and its class, once the tree is
// fit for a run the class is what a run makes.
TEST(Watch, ClassIsMadeOnceTheTreeIsFitAgain) {
  const struct {
    const char* label;
    std::function<void(WatchedGame&)> change;
    std::vector<std::string> options;
    bool windowsToo = false;
  } cases[] = {
      {"the parent removed and made again",
       [](WatchedGame& g) {
         fs::remove_all(g.world);
         g.awaitError("removed or renamed away");
         makeDirs(g.forest);
         writeFile(g.forest + "/Stone.png", "s");
       },
       {},
       true},
      {"the grandparent renamed away and back",
       [](WatchedGame& g) {
         fs::rename(g.tmp.path + "/src", g.tmp.path + "/old");
         g.awaitError("removed or renamed away");
         writeFile(g.tmp.path + "/old/world/forest/Stone.png", "s");
         fs::rename(g.tmp.path + "/old", g.tmp.path + "/src");
       },
       {},
       true},
      {"the class read-only, then writable",
       [](WatchedGame& g) {
         fs::permissions(g.classPath, fs::perms::owner_write, fs::perm_options::remove);
         writeFile(g.forest + "/Stone.png", "s");
         g.awaitError("read-only");
         EXPECT_EQ(errorSoFar(g.watch).find("added 1"), std::string::npos) << "said of a class not written";
         fs::permissions(g.classPath, fs::perms::owner_write, fs::perm_options::add);
       },
       {},
       true},
      {"a folder in the class's place, then gone",
       [](WatchedGame& g) {
         fs::remove(g.classPath);
         makeDirs(g.classPath);
         g.awaitError("embedgen: error:");
         fs::remove(g.classPath);
       },
       {}},
      {"a ._ file's metadata overwritten by a picture",
       [](WatchedGame& g) {
         const std::size_t cycles = g.cycles();
         writeFile(g.forest + "/._b.png", appleDouble);
         g.awaitCycles(cycles + 1);
         g.awaitClassCurrent();
         writeFile(g.forest + "/._b.png", "a picture after all");
       },
       {}},
      {"polled: a picture turned into a folder",
       [](WatchedGame& g) {
         fs::remove(g.forest + "/Tree.png");
         makeDirs(g.forest + "/Tree.png");
       },
       {"--poll=100"}},
      {"polled: a ._ file's metadata overwritten by a picture",
       [](WatchedGame& g) {
         const std::size_t cycles = g.cycles();
         writeFile(g.forest + "/._b.png", appleDouble);
         g.awaitCycles(cycles + 1);
         g.awaitClassCurrent();
         writeFile(g.forest + "/._b.png", "a picture after all");
       },
       {"--poll=100"}},
  };
  for (const auto& c : cases) {
    if (windowsTool() && !c.windowsToo) continue;
    SCOPED_TRACE(c.label);
    WatchedGame game(c.options);
    c.change(game);
    game.awaitClassCurrent();
    game.interrupt();
  }
}

// Started inside its folder, the watch names it by its path: the folder made
// again is the same folder.
TEST(Watch, StartedInsideItsFolderFollowsItMadeAgain) {
  if (windowsTool()) GTEST_SKIP() << "the Windows build is checked on additions, removals and renames";
  ScopedTempDir tmp;
  const std::string forest = tmp.path + "/src/world/forest";
  makeDirs(forest);
  writeFile(forest + "/Tree.png", "t");
  RunningTool watch = startTool(forest, {"--watch"});
  EXPECT_TRUE(eventually([&] { return countOf(errorSoFar(watch), cycleEnd) >= 1; })) << errorSoFar(watch);
  fs::remove_all(forest);
  EXPECT_TRUE(eventually([&] { return errorSoFar(watch).find("removed") != std::string::npos; }));
  makeDirs(forest);
  writeFile(forest + "/Stone.png", "s");
  EXPECT_TRUE(eventually([&] {
    return runTool(tmp.path, {"--check", "src/world/forest"}).status == 0;
  })) << errorSoFar(watch);
  EXPECT_EQ(errorSoFar(watch).find("cannot list"), std::string::npos) << errorSoFar(watch);
  endTool(watch, SIGKILL);
}

// The folder the watch started in, or one above it, removed and put back (a
// `git checkout` of a branch without it and back): the watch looks from the
// nearest folder that is there, and makes the class once its folder is back.
TEST(Watch, StartingFolderRemovedAndPutBackIsWatchedAgain) {
  if (windowsTool()) GTEST_SKIP() << "the Windows build is checked on additions, removals and renames";
  const struct {
    const char* start;  // below the game's folder
    std::vector<std::string> args;
    const char* remade;
  } cases[] = {
      {"src/world/forest", {}, "src/world"},   // in the folder: the parent is the top
      {"src/world", {"forest"}, "src/world"},  // the top, the watch's current folder
      {"src/world", {"forest"}, "src"},        // the top and the folder that holds it
      {"src", {"world/forest"}, "src"},        // a `git checkout` of a branch without src/ and back
      {"", {"src/world/forest"}, ""},          // the game's folder itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("started in \"") + c.start + "\", \"" + c.remade + "\" made again");
    ScopedTempDir tmp;
    const std::string game = tmp.path + "/game";
    const std::string forest = game + "/src/world/forest";
    makeDirs(forest);
    writeFile(forest + "/a.png", "a");
    std::vector<std::string> args{"--watch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto inGame = [&](const std::string& below) { return below.empty() ? game : game + "/" + below; };
    RunningTool watch = startTool(inGame(c.start), args);
    EXPECT_TRUE(eventually([&] { return countOf(errorSoFar(watch), cycleEnd) >= 1; })) << errorSoFar(watch);
    const std::string remade = inGame(c.remade);
    fs::copy(remade, tmp.path + "/kept", fs::copy_options::recursive);
    fs::remove_all(remade);
    EXPECT_TRUE(
        eventually([&] { return errorSoFar(watch).find("removed or renamed away") != std::string::npos; }));
    fs::rename(tmp.path + "/kept", remade);
    writeFile(forest + "/b.png", "b");
    EXPECT_TRUE(eventually([&] {
      return runTool(game, {"--check", "src/world/forest"}).status == 0;
    })) << errorSoFar(watch);
    endTool(watch, SIGKILL);
  }
}

// A folder that is a file for a while is gone, not polled: back as a folder,
// its changes reach the class through events again.
TEST(Watch, FolderBrieflyAFileIsWatchedAgain) {
  if (windowsTool()) GTEST_SKIP() << "the Windows build is checked on additions, removals and renames";
  WatchedGame game({"src/items"});
  fs::remove_all(game.forest);
  writeFile(game.forest, "");
  game.awaitError("removed or renamed away");
  // The file written again is looked at before the items' cycle that comes after it.
  writeFile(game.forest, "a file");
  writeFile(game.tmp.path + "/src/items/sword.png", "s");
  game.awaitError("\"sword.png\"");
  fs::remove(game.forest);
  makeDirs(game.forest);
  writeFile(game.forest + "/Stone.png", "s");
  game.awaitClassCurrent();
  EXPECT_EQ(errorSoFar(game.watch).find("polled"), std::string::npos) << errorSoFar(game.watch);
  game.interrupt();
}

// The folders are watched before the first pass: a picture saved the moment
// its end line is out reaches the class, though the watch is slow to start.
TEST(Watch, SaveJustAfterTheFirstPassReachesTheClass) {
  if (!preloadReachesTool() || std::string(EMBEDGEN_SLOW_WATCH_START).empty()) {
    GTEST_SKIP() << "the slow start is preloaded into the tool";
  }
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--poll=100"}}) {
    SCOPED_TRACE(options.empty() ? "events" : "polled");
    WatchedGame game(
        options, false,
        {"env", "LD_PRELOAD=" EMBEDGEN_SLOW_WATCH_START, "ASAN_OPTIONS=verify_asan_link_order=0"});
    writeFile(game.forest + "/Bush.png", "b");
    game.awaitClassCurrent();
    game.interrupt();
  }
}

// A watch does not exit, so a temporary file that its writer did not remove
// would stay while it runs: one whose close fails goes at once, cycle after cycle.
TEST(Watch, FailedWriteLeavesNoTemporaryFileWhileItRuns) {
  if (!preloadReachesTool()) GTEST_SKIP() << "the failing close is preloaded into the tool";
  WatchedGame game({}, false,
                   {"env", "LD_PRELOAD=" EMBEDGEN_FAILING_CLOSE, "EMBEDGEN_FAILING_CLOSE=.embedgen-",
                    "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_EQ(listFolder(game.world), std::vector<std::string>{"forest"}) << errorSoFar(game.watch);
  writeFile(game.forest + "/Bush.png", "b");
  game.awaitCycles(2);
  EXPECT_EQ(listFolder(game.world), std::vector<std::string>{"forest"}) << errorSoFar(game.watch);
  EXPECT_GE(countOf(errorSoFar(game.watch), "cannot write"), 2u) << errorSoFar(game.watch);
}

// A save through a temporary file renamed over the picture changes no name:
// the cycle it starts leaves the class as it was.
TEST(Watch, EditorSaveOverAPictureLeavesTheClassAlone) {
  if (windowsTool()) GTEST_SKIP() << "the Windows build is checked on additions, removals and renames";
  WatchedGame game;
  const FileId before = idOf(game.classPath);
  const std::size_t cycles = game.cycles();
  writeFile(game.forest + "/.Tree.png.tmp4711", "new bytes");
  fs::rename(game.forest + "/.Tree.png.tmp4711", game.forest + "/Tree.png");
  game.awaitCycles(cycles + 1);
  EXPECT_EQ(idOf(game.classPath), before);
  game.interrupt();
}

TEST(Watch, FolderRemovedAndMadeAgainIsWatchedAgain) {
  if (windowsTool()) GTEST_SKIP() << "the Windows build is checked on additions, removals and renames";
  WatchedGame game;
  fs::remove_all(game.forest);
  game.awaitError("removed or renamed away");
  makeDirs(game.forest);
  writeFile(game.forest + "/Stone.png", "s");
  game.awaitClassCurrent();
  EXPECT_NE(readFile(game.classPath).find("Stone"), std::string::npos);
  writeFile(game.forest + "/Moss.png", "m");  // the new folder's own events
  game.awaitClassCurrent();
  game.interrupt();
}

// Beside a folder named relative with the same parent, one named absolute is named so.
TEST(Watch, NoticeNamesTheFolderAsItWasNamed) {
  if (windowsTool()) GTEST_SKIP() << "the Windows build is checked on additions, removals and renames";
  ScopedTempDir tmp;
  const std::string cave = tmp.path + "/src/world/cave";
  for (const std::string& folder : {tmp.path + "/src/world/forest", cave}) {
    makeDirs(folder);
    writeFile(folder + "/rock.png", "x");
  }
  RunningTool watch = startTool(tmp.path, {"--watch", "-q", "src/world/forest", toolPath(cave)});
  EXPECT_TRUE(eventually([&] { return countOf(errorSoFar(watch), cycleEnd) >= 1; })) << errorSoFar(watch);
  fs::remove_all(cave);
  const std::string notice = "embedgen: warning: folder \"" + toolPath(cave) + "\": it was removed";
  EXPECT_TRUE(
      eventually([&] { return errorSoFar(watch).find("removed or renamed away") != std::string::npos; }));
  EXPECT_NE(errorSoFar(watch).find(notice), std::string::npos) << errorSoFar(watch);
  endTool(watch, SIGKILL);
}

// Past PATH_MAX the system watches nothing: the folder is polled, reached as the run reaches it.
TEST(Watch, FolderOfAnyLengthIsPolled) {
  if (windowsTool()) GTEST_SKIP() << "Wine keeps paths within 260 characters";
  ScopedTempDir tmp;
  const std::string below = pastPathMax();
  const std::string folder = tmp.path + "/" + below;
  makeDirs(folder);
  const auto inside = [&](const std::string& command) {
    return runTool(folder, {}, {"/bin/sh", "-c", command}).out;
  };
  inside("echo x >Tree.png");
  RunningTool watch = startTool(tmp.path, {"--watch", "-q", below});
  EXPECT_TRUE(eventually([&] { return countOf(errorSoFar(watch), cycleEnd) >= 1; })) << errorSoFar(watch);
  inside("echo s >Stone.png");
  EXPECT_TRUE(eventually([&] { return inside("cat ../xForest.as").find("Stone") != std::string::npos; }))
      << errorSoFar(watch);
  endTool(watch, SIGKILL);
}

TEST(Watch, RefusedNameKeepsTheClassUntilItIsFixed) {
  if (windowsTool()) GTEST_SKIP() << "the Windows build is checked on additions, removals and renames";
  WatchedGame game;
  const std::string before = readFile(game.classPath);
  writeFile(game.forest + "/a_b.png", "1");
  writeFile(game.forest + "/a.b.png", "2");  // both give one variable name
  game.awaitError("embedgen: error:");
  EXPECT_EQ(readFile(game.classPath), before);
  fs::rename(game.forest + "/a.b.png", game.forest + "/ab.png");
  game.awaitClassCurrent();
  game.interrupt();
}

// Quiet, a watch says what changed and nothing else: a round that changed no
// name is empty, one that added a picture gives its added line and the class's.
TEST(Watch, QuietSaysWhatChanged) {
  if (windowsTool()) GTEST_SKIP() << "the Windows build is checked on additions, removals and renames";
  WatchedGame game({"-q"}, true);
  const std::string emptyRound = "embedgen: watch: begin\n" + cycleEnd;
  EXPECT_EQ(errorSoFar(game.watch), emptyRound);
  writeFile(game.forest + "/.Tree.png.tmp4711", "new bytes");
  fs::rename(game.forest + "/.Tree.png.tmp4711", game.forest + "/Tree.png");
  game.awaitCycles(2);
  writeFile(game.forest + "/Bush.png", "b");
  game.awaitClassCurrent();
  const RunResult result = game.interrupt();
  EXPECT_EQ(result.out, "");
  // However many rounds the system's events made, only the one that added the picture says anything.
  std::string said = result.err;
  for (std::size_t at = said.find(emptyRound); at != std::string::npos; at = said.find(emptyRound))
    said.erase(at, emptyRound.size());
  EXPECT_EQ(said, "embedgen: watch: begin\nembedgen: \"" + toolRelative("src/world/xForest.as") +
                      "\": written: 2 pictures, 0 sprites, 0 animations, 1 creature; left out: 1 txt\n"
                      "embedgen: folder \"" +
                      toolRelative("src/world/forest") + "\": added 1: \"Bush.png\"\n" + cycleEnd);
}

// Events that the system could not queue while the watch was stopped are
// made up for by listing every folder again: here the items folder's new
// sword comes after the forest's thousands and is lost from the queue.
TEST(Watch, OverflowedQueueIsMadeUpFor) {
  if (windowsTool()) GTEST_SKIP() << "the process is stopped by a POSIX signal";
  const std::string items = "src/items";
  WatchedGame game({items});
  kill(game.watch.pid, SIGSTOP);
  makeFiles(game.forest, 20000, {});
  writeFile(game.tmp.path + "/" + items + "/sword.png", "s");
  kill(game.watch.pid, SIGCONT);
  EXPECT_TRUE(eventually([&] {
    return runTool(game.tmp.path, {"--check", items}).status == 0;
  })) << errorSoFar(game.watch);
  game.awaitClassCurrent();
  game.interrupt();
}

// A watch ends as any run does, whether or not it has written a class (and
// so has a temporary file's remover in place): never with a status that a
// build would take for success.
TEST(Watch, EndingSignalsEndIt) {
  const struct {
    int signal;
    bool classWritten;
    bool windowsToo;  // Ctrl-C only: Windows has no other signals
  } cases[] = {
      {SIGINT, false, true},
      {SIGINT, true, true},
      {SIGTERM, false, false},
      {SIGHUP, false, false},
  };
  for (const auto& c : cases) {
    if (windowsTool() && !c.windowsToo) continue;
    SCOPED_TRACE("signal " + std::to_string(c.signal) + (c.classWritten ? ", class current" : ""));
    WatchedGame game({}, c.classWritten);
    const RunResult result = endTool(game.watch, c.signal);
    game.watch.pid = -1;
    EXPECT_EQ(result.status, c.signal == SIGINT ? ctrlCStatus() : 128 + c.signal) << result.err;
    EXPECT_EQ(listFolder(game.world), (std::vector<std::string>{"forest", "xForest.as"}));
  }
}

// Random changes of every kind the watch must survive, with short pauses,
// then a tree a run can handle: within 3 s every class is what a run makes,
// and the watch still runs. EMBEDGEN_WATCH_SEED replays another sequence.
TEST(Watch, RandomChangesEndInWhatARunMakes) {
  const char* chosen = std::getenv("EMBEDGEN_WATCH_SEED");
  const unsigned seed = chosen != nullptr ? static_cast<unsigned>(std::atoi(chosen)) : 37u;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const std::vector<std::vector<std::string>> variants =
      windowsTool() ? std::vector<std::vector<std::string>>{{}}
                    : std::vector<std::vector<std::string>>{{}, {"--poll=100"}};
  for (const std::vector<std::string>& options : variants) {
    SCOPED_TRACE(options.empty() ? "events" : "polled");
    ScopedTempDir tmp;
    const std::string world = tmp.path + "/src/world";
    const std::string moved = tmp.path + "/src/moved";
    const std::vector<std::string> folders{world + "/forest", world + "/cave"};
    const std::vector<std::string> classes{world + "/xForest.as", world + "/xCave.as"};
    for (const std::string& folder : folders) {
      makeDirs(folder);
      writeFile(folder + "/a.png", "a");
    }
    std::vector<std::string> args{"--watch", "-q"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"src/world/forest", "src/world/cave"});
    RunningTool watch = startTool(tmp.path, args);
    EXPECT_TRUE(eventually([&] { return countOf(errorSoFar(watch), cycleEnd) >= 1; })) << errorSoFar(watch);

    std::mt19937 random(seed);
    const auto pick = [&](std::size_t count) {
      return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const std::vector<std::string> names{"a.png", "b.png", "c.anm", "d.png"};
    const int steps = windowsTool() ? 25 : 60;
    for (int step = 0; step < steps; ++step) {
      const std::size_t f = pick(folders.size());
      const std::string& folder = folders[f];
      std::error_code ignored;  // a change of a path that is not there changes nothing
      switch (pick(10)) {
        case 0: writeFile(folder + "/" + names[pick(names.size())], "x"); break;
        case 1: fs::remove(folder + "/" + names[pick(names.size())], ignored); break;
        case 2:
          fs::rename(folder + "/" + names[pick(names.size())], folder + "/" + names[pick(names.size())],
                     ignored);
          break;
        case 3: fs::remove_all(folder, ignored); break;
        case 4: fs::remove_all(world, ignored); break;
        case 5:
          fs::remove_all(moved, ignored);
          fs::rename(world, moved, ignored);
          break;
        case 6: fs::create_directories(folder, ignored); break;
        case 7: fs::remove(classes[f], ignored); break;
        case 8:
          fs::remove(classes[f], ignored);
          fs::create_directory(classes[f], ignored);
          break;
        default:
          fs::permissions(classes[f], fs::perms::owner_write, fs::perm_options::remove, ignored);
          break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(pick(30)));
    }
    // A tree a run can handle: the folders there, the classes files that can be written.
    std::error_code ignored;
    fs::remove_all(moved, ignored);
    for (std::size_t f = 0; f < folders.size(); ++f) {
      fs::create_directories(folders[f], ignored);
      if (fs::is_directory(classes[f])) fs::remove_all(classes[f], ignored);
      fs::permissions(classes[f], fs::perms::owner_write, fs::perm_options::add, ignored);
    }
    const auto current = [&] {
      return runTool(tmp.path, {"--check", "src/world/forest", "src/world/cave"}).status == 0;
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!current() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(current()) << errorSoFar(watch);
    const RunResult ended = endTool(watch, SIGINT);
    EXPECT_EQ(ended.status, ctrlCStatus()) << "the watch had ended: " << ended.err;
  }
}

// A game watched from its root: the folders watched are the game's classes,
// found again as classes, folders, settings and lists of folders change.
struct WatchedRoot {
  ScopedTempDir tmp;
  std::string root = tmp.path + "/game";
  std::string world = root + "/src/world";
  RunningTool watch;

  WatchedRoot() {
    for (const char* folder : {"forest", "swamp", "desert"}) {
      makeDirs(world + "/" + folder);
      writeFile(world + "/" + folder + "/" + folder + ".png", folder);
    }
    makeDirs(root + "/lib/cave");
    writeFile(root + "/lib/cave/rock.png", "r");
    writeFile(root + "/asconfig.json", "{\"compilerOptions\": {\"source-path\": [\"src\"]}}\n");
    for (const char* folder : {"src/world/forest", "src/world/swamp"}) run({"-q", "-s", "src", folder});
    run({"-q", "-s", "lib", "lib/cave"});
  }
  ~WatchedRoot() {
    if (watch.pid > 0) endTool(watch, SIGKILL);
  }
  WatchedRoot(const WatchedRoot&) = delete;
  WatchedRoot& operator=(const WatchedRoot&) = delete;

  void run(const std::vector<std::string>& arguments) const {
    const RunResult made = runTool(root, arguments);
    EXPECT_EQ(made.status, 0) << made.err;
  }

  void start(const std::vector<std::string>& arguments) {
    watch = startTool(root, arguments);
    EXPECT_TRUE(eventually([&] { return countOf(errorSoFar(watch), cycleEnd) >= 1; })) << errorSoFar(watch);
  }

  // The classes of `folders` are current, and with `atRoot` those the root's run finds.
  void awaitCurrent(const std::vector<std::string>& folders = {}, bool atRoot = true) const {
    EXPECT_TRUE(eventually([&] {
      std::vector<std::string> check{"--check", "-q"};
      check.insert(check.end(), folders.begin(), folders.end());
      return (!atRoot || runTool(root, {"--check", "-q"}).status == 0) &&
             (folders.empty() || runTool(root, check).status == 0);
    })) << errorSoFar(watch);
  }
};

TEST(WatchRoot, FollowsTheProjectAsItChanges) {
  const struct {
    const char* label;
    std::function<void(WatchedRoot&)> change;
    const char* named;  // a folder whose class must be current too, named with its source root
  } cases[] = {
      {"a class made while watching",
       [](WatchedRoot& g) {
         g.run({"-q", "-s", "src", "src/world/desert"});
         writeFile(g.world + "/desert/dune.png", "d");
       },
       "src/world/desert"},
      {"a folder removed with its class",
       [](WatchedRoot& g) {
         fs::remove_all(g.world + "/forest");
         fs::remove(g.world + "/xForest.as");
         writeFile(g.world + "/swamp/reed.png", "r");
       },
       "src/world/swamp"},
      {"a folder renamed with its class",
       [](WatchedRoot& g) {
         fs::rename(g.world + "/forest", g.world + "/woods");
         fs::rename(g.world + "/xForest.as", g.world + "/xWoods.as");
       },
       "src/world/woods"},
      {"asconfig.json edited: another source root",
       [](WatchedRoot& g) {
         writeFile(g.root + "/asconfig.json",
                   "{\"compilerOptions\": {\"source-path\": [\"src\", \"lib\"]}}\n");
         writeFile(g.root + "/lib/cave/bat.png", "b");
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WatchedRoot game;
    game.start({"--watch"});
    c.change(game);
    if (c.named != nullptr) {
      const std::string named = c.named;
      const bool underLib = named.starts_with("lib");
      game.awaitCurrent({"-s", underLib ? "lib" : "src", named});
    } else {
      game.awaitCurrent();
    }
    EXPECT_EQ(errorSoFar(game.watch).find("removed or renamed away"), std::string::npos)
        << errorSoFar(game.watch);
  }
}

// A list of folders saved while the watch runs is read again: a folder added
// gets its class, one taken out is no longer kept current.
TEST(WatchRoot, ListFileEditedIsReadAgain) {
  WatchedRoot game;
  writeFile(game.root + "/assets.txt", "src/world/forest\n");
  game.start({"--watch", "-s", "src", "@assets.txt"});
  writeFile(game.root + "/assets.txt", "src/world/desert\n");
  game.awaitCurrent({"-s", "src", "src/world/desert"});
  const std::string forestClass = readFile(game.world + "/xForest.as");
  writeFile(game.world + "/forest/moss.png", "m");
  writeFile(game.world + "/desert/dune.png", "d");
  game.awaitCurrent({"-s", "src", "src/world/desert"}, false);
  EXPECT_EQ(readFile(game.world + "/xForest.as"), forestClass) << errorSoFar(game.watch);
  fs::remove(game.world + "/forest/moss.png");
  game.awaitCurrent();
}

}  // namespace
}  // namespace embedgen::test
