#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scene.h"
#include "tool_runner.h"

// embedgen with no folder at a game's root: every class that embedgen made
// below the source roots, made again exactly as runs naming its folder make it.
namespace embedgen::test {
namespace {

namespace fs = std::filesystem;

// Every entry below a folder: a file's bytes, "<folder>" or "<link>".
using Tree = std::map<std::string, std::string>;

Tree treeOf(const std::string& top) {
  Tree tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
    const std::string path = entry.path().string().substr(top.size());
    if (entry.is_symlink()) {
      tree[path] = "<link>";
    } else if (entry.is_directory()) {
      tree[path] = "<folder>";
    } else {
      tree[path] = readFile(entry.path().string());
    }
  }
  return tree;
}

void addAssets(const std::string& folder, const std::vector<std::string>& names) {
  makeDirs(folder);
  for (const std::string& name : names) writeFile(folder + "/" + name, name);
}

// Two nested source roots. Each class made as a user would have made it: with
// either root, or (the cave) with none, which gave it a package the compiler
// rejects. Beside them: a class written by hand, pictures with no class yet, a
// hidden folder and a linked one whose classes the project run must not touch.
struct ProjectGame {
  ScopedTempDir tmp;
  std::string root = tmp.path + "/game";

  ProjectGame() {
    addAssets(root + "/src/world/forest", {"Tree.PNG", "wolf.anm"});
    addAssets(root + "/src/ui/hud/icons", {"heart.png", "coin.xms"});
    addAssets(root + "/src/ui/menu/buttons", {"play.png"});
    addAssets(root + "/src/com/studio/levels/cave", {"rock.png", "bat.anm"});
    addAssets(root + "/src/world/desert", {"dune.png"});
    addAssets(root + "/src/world/swamp", {"reed.png"});
    addAssets(root + "/src/.svn/pristine", {"old.png"});
    writeFile(root + "/asconfig.json",
              "{\n  // the game, and its interface kept apart\n  \"compilerOptions\": {\n"
              "    /* \"source-path\": [\"old\"], */\n    \"source-path\": [\"src\", \"src/ui\"]\n  }\n}\n");
  }

  void run(const std::vector<std::string>& arguments) const {
    const RunResult made = runTool(root, arguments);
    ASSERT_EQ(made.status, 0) << made.err;
  }

  // The classes as they stood before the project mode.
  void makeClasses() const {
    run({"-s", "src", "src/world/forest"});
    run({"-s", toolRelative("src/ui"), "src/ui/hud/icons"});
    run({"-s", "src", "src/ui/menu/buttons"});
    run({"src/com/studio/levels/cave"});
    writeFile(root + "/src/world/xDesert.as",
              "// written by hand\npackage world { public class xDesert {} }\n");
    fs::copy_file(root + "/src/world/xForest.as", root + "/src/.svn/xPristine.as");
  }
};

// The explicit runs that the project run stands for, in its order, each folder with the root it belongs to.
const std::vector<std::vector<std::string>> explicitRuns = {
    {"-s", "src", "src/com/studio/levels/cave"},
    {"-s", "src/ui", "src/ui/hud/icons"},
    {"-s", "src", "src/ui/menu/buttons"},
    {"-s", "src", "src/world/forest"},
};

TEST(Project, MakesWhatExplicitRunsMake) {
  ProjectGame game;
  game.makeClasses();
  addAssets(game.tmp.path + "/art/shared", {"gem.png"});
  if (!windowsTool()) {
    // A linked folder is not followed, though its class is one of ours.
    fs::create_directory_symlink(game.tmp.path + "/art/shared", game.root + "/src/shared");
    fs::copy_file(game.root + "/src/world/xForest.as", game.root + "/src/xShared.as");
  }
  // The reference: a copy of the game, made by the explicit runs.
  const std::string reference = game.tmp.path + "/reference";
  fs::copy(game.root, reference, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  std::string out;
  std::string err;
  for (std::vector<std::string> arguments : explicitRuns) {
    arguments[1] = toolRelative(arguments[1]);
    const RunResult run = runTool(reference, arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    // The trace names the folder by its full path: the game's, not the copy's.
    for (std::string part = run.out; !part.empty();) {
      const std::size_t at = part.find(toolPath(reference));
      out += part.substr(0, at);
      if (at == std::string::npos) break;
      out += toolPath(game.root);
      part.erase(0, at + toolPath(reference).size());
    }
    err += run.err;
  }
  // The one class remade for its package says so.
  const std::string caveLine = "xCave.as\": written: 1 picture, 0 sprites, 0 animations, 1 creature";
  ASSERT_NE(err.find(caveLine), std::string::npos) << err;
  err.insert(err.find(caveLine) + caveLine.size(),
             "; package changed from \"levels\" to \"com.studio.levels\"");
  err += "embedgen: 4 classes: 1 written, 3 up to date, 0 failed\n";

  // A build would rebuild from a class whose time moved: the ones up to date keep theirs.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (const char* up : {"/src/world/xForest.as", "/src/ui/hud/xIcons.as", "/src/ui/menu/xButtons.as"}) {
    ASSERT_TRUE(fs::exists(game.root + up)) << up;
    fs::last_write_time(game.root + up, old);
  }
  const Tree outside = treeOf(game.tmp.path + "/art");
  const RunResult run = runTool(game.root);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, err);
  EXPECT_EQ(treeOf(game.root), treeOf(reference));
  for (const char* up : {"/src/world/xForest.as", "/src/ui/hud/xIcons.as", "/src/ui/menu/xButtons.as"})
    EXPECT_EQ(fs::last_write_time(game.root + up), old) << up;
  EXPECT_EQ(treeOf(game.tmp.path + "/art"), outside);
  EXPECT_EQ(listFolder(game.tmp.path), (std::vector<std::string>{"art", "game", "reference"}));

  // Every mode at the root: up to date, then a picture added is found stale by --check alone.
  const RunResult check = runTool(game.root, {"--check"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.err.find("embedgen: 4 classes: 4 up to date, 0 not up to date, 0 failed\n"),
            std::string::npos)
      << check.err;
  writeFile(game.root + "/src/ui/hud/icons/star.png", "star");
  const RunResult stale = runTool(game.root, {"--check", "--quiet"});
  EXPECT_EQ(stale.status, 4);
  EXPECT_EQ(stale.out, "");
  EXPECT_EQ(stale.err, "embedgen: error: class file \"" + toolRelative("src/ui/hud/xIcons.as") +
                           "\" is not up to date: run embedgen --source-root \"src/ui\" \"" +
                           toolRelative("src/ui/hud/icons") + "\"\n");
  const RunResult quiet = runTool(game.root, {"-q"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "embedgen: \"" + toolRelative("src/ui/hud/xIcons.as") +
                                       "\": written: 2 pictures, 1 sprite, 0 animations, 0 creatures\n");
  EXPECT_EQ(runTool(game.root, {"-q"}).err, "");
  EXPECT_EQ(runTool(game.root, {"-c"}).status, 0);
}

// A folder that fails does not stop the others, and the sum says so; a
// folder that cannot be listed is said, and the walk goes on.
TEST(Project, EachFolderOnItsOwn) {
  ProjectGame game;
  game.makeClasses();
  // Two pictures whose variables would be one.
  writeFile(game.root + "/src/world/forest/a.b.png", "x");
  writeFile(game.root + "/src/world/forest/a_b.png", "x");
  const std::string locked = game.root + "/src/locked";
  const bool lockable = !windowsTool();  // permission bits do not reach Windows programs under Wine
  if (lockable) {
    makeDirs(locked + "/deep");
    fs::permissions(locked, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  }
  const RunResult run =
      runTool(game.root, {"--check"}, lockable ? unprivileged() : std::vector<std::string>{});
  if (lockable) fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("embedgen: 4 classes: 2 up to date, 1 not up to date, 1 failed\n"),
            std::string::npos)
      << run.err;
  if (lockable) {
    EXPECT_NE(run.err.find("embedgen: warning: cannot list folder \"" + toolRelative("src/locked") +
                           "\": Permission denied\n"),
              std::string::npos)
        << run.err;
  }
}

// Which folder a run with no folder named takes: the project, the current folder, or neither.
TEST(Project, TheRootsForms) {
  const struct {
    const char* label;
    const char* asconfig;  // null: none
    std::vector<std::string> arguments;
    int status;
    std::string said;  // a part of standard error
    bool forestRun;    // the forest's class was made again
  } cases[] = {
      {"settings without source-path", "{\"compilerOptions\": {}}", {}, 0, "1 class: 1 written", true},
      {"source-path empty",
       "{\"compilerOptions\": {\"source-path\": []}}",
       {},
       0,
       "1 class: 1 written",
       true},
      {"the source root given", nullptr, {"-s", "src"}, 0, "1 class: 1 written", true},
      {"the root as source root",
       nullptr,
       {"-s", "."},
       0,
       "package changed from \"world\" to \"src.world\"",
       true},
      {"neither",
       nullptr,
       {},
       1,
       "the project mode with an asconfig.json there or with --source-root DIR",
       false},
      {"a source root named", nullptr, {"src"}, 1, "(named src), with no asset of its own", false},
      {"a source-path named",
       "{\"compilerOptions\": {\"source-path\": [\"src\"]}}",
       {"src"},
       1,
       "(a source-path of \"",
       false},
      {"settings not JSON",
       "{\"compilerOptions\": {\"source-path\": [\"src\",]}}",
       {},
       1,
       "error: project's settings \"",
       false},
      {"source-path not a list",
       "{\"compilerOptions\": {\"source-path\": \"src\"}}",
       {},
       1,
       "its \"source-path\" is not a list of folders",
       false},
      // A mistyped root has no class to find out of date: no success.
      {"source root mistyped",
       nullptr,
       {"-s", "scr"},
       1,
       "none of its source roots (\"scr\") can be listed",
       false},
      {"source-path mistyped",
       "{\"compilerOptions\": {\"source-path\": [\"scr\"]}}",
       {},
       1,
       "none of its source roots (\"scr\") can be listed",
       false},
      // Nothing is written outside the project: a source path above it is left out.
      {"source-path outside",
       "{\"compilerOptions\": {\"source-path\": [\"src\", \"..\"]}}",
       {},
       0,
       "warning: source path \"..\" of \"asconfig.json\": it lies outside the project",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedTempDir tmp;
    const std::string root = tmp.path + "/game";
    addAssets(root + "/src/world/forest", {"Tree.PNG"});
    const RunResult first = runTool(root, {"-q", "-s", "src", "src/world/forest"});
    ASSERT_EQ(first.status, 0) << first.err;
    // As an editor on Windows may save it: still a class of embedgen's, which the project takes up.
    writeFile(root + "/src/world/xForest.as", "\xEF\xBB\xBF" + readFile(root + "/src/world/xForest.as"));
    // A picture added since: the project mode writes the class again.
    writeFile(root + "/src/world/forest/sky.png", "sky");
    if (c.asconfig != nullptr) writeFile(root + "/asconfig.json", c.asconfig);
    const Tree before = treeOf(tmp.path);
    const RunResult run = runTool(root, c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    const Tree after = treeOf(tmp.path);
    EXPECT_EQ(after != before, c.forestRun);
    Tree others = after;
    others["/game/src/world/xForest.as"] = before.at("/game/src/world/xForest.as");
    EXPECT_EQ(others, before) << "a file other than the forest's class changed";
  }
}

}  // namespace
}  // namespace embedgen::test
