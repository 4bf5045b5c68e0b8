#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tool_runner.h"

// Folders named on the command line, and the options of a game's build. The
// expected trace and class come from running the tool inside the folder, as
// `cd FOLDER && embedgen` would.
namespace embedgen::test {
namespace {

namespace fs = std::filesystem;

// A game with two asset folders: src/world/forest and src/items.
struct Game {
  ScopedTempDir tmp;
  std::string root = tmp.path + "/game";
  std::string forest = root + "/src/world/forest";
  std::string items = root + "/src/items";

  Game() {
    makeDirs(forest);
    makeDirs(items);
    for (const char* name : {"Tree.PNG", "bird.xma", "wolf.anm", "leaves.xms", "sky.jpg", "map.txt"}) {
      writeFile(forest + "/" + name, name);
    }
    for (const char* name : {"sword.png", "shield.xms"}) writeFile(items + "/" + name, name);
  }
};

std::string forestClass(const Game& game) { return game.root + "/src/world/xForest.as"; }

// A path below the game as a run started there names it, the folders having been named relative.
std::string named(const Game& game, const std::string& path) {
  return toolRelative(path.substr(game.root.size() + 1));
}

struct Reference {
  RunResult run;
  std::string classText;
  std::string counts;  // what the run's last line says of the class, after "written: "
};

// The run inside the folder, its class file then removed.
Reference referenceRun(const std::string& folder, const std::string& classPath) {
  Reference reference{runTool(folder), "", ""};
  EXPECT_EQ(reference.run.status, 0) << reference.run.err;
  const std::string written = "\": written: ";
  const std::size_t counts = reference.run.err.find(written);
  EXPECT_NE(counts, std::string::npos) << reference.run.err;
  if (counts != std::string::npos) reference.counts = reference.run.err.substr(counts + written.size());
  reference.classText = readFile(classPath);
  fs::remove(classPath);
  return reference;
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(FolderArguments, EachFolderAsCdIntoItWouldProcessIt) {
  const bool windows = windowsTool();
  const struct {
    std::string start;  // below the game, where the run starts
    std::vector<std::string> arguments;
    bool onWindowsOnly;
    std::string classFile;  // as the messages name it: from the start, as the folder was named
  } cases[] = {
      {"", {"src/world/forest"}, false, "src/world/xForest.as"},
      {"", {"src/world/forest/"}, false, "src/world/xForest.as"},
      {"", {"./src//world/./forest"}, false, "src/world/xForest.as"},
      {"src/world/forest", {"."}, false, "../xForest.as"},
      {"src/world/forest/sub", {".."}, false, "../../xForest.as"},
      {"src/items", {"../world/../world/forest"}, false, "../world/xForest.as"},
      {"", {"@FOREST"}, false, "@FOREST"},  // the absolute path, as the tool spells it
      {"", {"-q", "--", "src/world/forest"}, false, "src/world/xForest.as"},
      {"", {"src\\world\\forest"}, true, "src/world/xForest.as"},
      {"", {"src\\World\\FOREST\\"}, true, "src/world/xForest.as"},  // the folder and its parent as stored
      {"",
       {"src/world/forest", "SRC\\World\\forest"},
       true,
       "src/world/xForest.as"},  // one folder in two cases runs once
  };
  Game game;
  makeDirs(game.forest + "/sub");
  const Reference reference = referenceRun(game.forest, forestClass(game));
  for (const auto& c : cases) {
    if (c.onWindowsOnly && !windows) continue;
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      if (argument == "@FOREST") argument = toolPath(game.forest);
    }
    SCOPED_TRACE(c.start + " $ embedgen " + arguments.back());
    const RunResult run = runTool(game.root + "/" + c.start, arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string classFile =
        c.classFile == "@FOREST" ? toolPath(forestClass(game)) : toolRelative(c.classFile);
    EXPECT_EQ(run.err, "embedgen: \"" + classFile + "\": written: " + reference.counts);
    EXPECT_EQ(run.out, arguments.front() == "-q" ? "" : reference.run.out);
    EXPECT_EQ(readFile(forestClass(game)), reference.classText);
    EXPECT_EQ(listFolder(game.root + "/src/world"), (std::vector<std::string>{"forest", "xForest.as"}));
    fs::remove(forestClass(game));
  }
}

TEST(FolderArguments, FoldersRunInOrderEachOnItsOwn) {
  Game game;
  const Reference forest = referenceRun(game.forest, forestClass(game));
  const Reference items = referenceRun(game.items, game.root + "/src/xItems.as");
  const std::string refused = game.root + "/src/my world/level";
  makeDirs(refused);
  writeFile(refused + "/a.png", "x");
  writeFile(game.root + "/src/my world/xLevel.as", bannerLine + "// kept\n");

  // A missing folder, a refused one and the forest named twice: the missing
  // one's status is the run's, the refused class stays, the forest runs once.
  const RunResult run = runTool(
      game.root, {"src/world/forest", "src/missing", "src/my world/level", "src/items", "src/world/forest/"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.find(forest.run.out), 0u) << run.out;
  EXPECT_NE(run.out.find(items.run.out), std::string::npos);
  EXPECT_EQ(countOf(run.out, "Hello World!"), 2u);
  EXPECT_EQ(readFile(forestClass(game)), forest.classText);
  EXPECT_EQ(readFile(game.root + "/src/xItems.as"), items.classText);
  EXPECT_EQ(readFile(game.root + "/src/my world/xLevel.as"), bannerLine + "// kept\n");
  EXPECT_EQ(countOf(run.err, "embedgen: error: "), 2u) << run.err;
  // Over several folders, a refusal says which folder it is in.
  EXPECT_NE(run.err.find("embedgen: error: parent folder \"my world\" in \"" + named(game, refused) + "\": "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("embedgen: error: cannot list folder \"" + named(game, game.root + "/src/missing") +
                         "\": "),
            std::string::npos)
      << run.err;

  // A list file: CR LF line ends and empty lines are fine; a missing list stops the run before it starts.
  fs::remove(forestClass(game));
  fs::remove(game.root + "/src/xItems.as");
  writeFile(game.root + "/assets.txt", "src/world/forest\r\n\r\nsrc/items\r\n");
  const RunResult listed = runTool(game.root, {"-q", "@assets.txt"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(readFile(forestClass(game)), forest.classText);
  EXPECT_EQ(readFile(game.root + "/src/xItems.as"), items.classText);
  // A list of no folder leaves nothing to do, not the working folder.
  writeFile(game.root + "/none.txt", "\r\n");
  const RunResult none = runTool(game.root, {"-q", "@none.txt"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.err, "embedgen: warning: list of folders \"none.txt\": it names no folder\n");
  EXPECT_FALSE(fs::exists(game.tmp.path + "/xGame.as"));
  const RunResult noList = runTool(game.root, {"@missing.txt", "src/world/forest"});
  EXPECT_EQ(noList.status, 1);
  EXPECT_EQ(noList.out, "");
  EXPECT_EQ(noList.err.rfind("embedgen: error: cannot read the list of folders \"missing.txt\": ", 0), 0u)
      << noList.err;
}

// What a run over several folders must not let pass: two folders whose classes
// would be one file, and folders left out because the trace was lost.
TEST(FolderArguments, RunsThatWouldLoseAClassAreRefused) {
  Game game;
  const std::string upper = game.root + "/src/world/Forest";
  makeDirs(upper);
  writeFile(upper + "/b.png", "x");
  ASSERT_EQ(runTool(game.root, {"-q", "src/world/forest"}).status, 0);
  const RunResult same = runTool(game.root, {"-q", "src/world/forest", "src/world/Forest"});
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(same.err, "embedgen: error: folder \"" + named(game, upper) + "\": its class file \"" +
                          named(game, forestClass(game)) + "\" is also the one of \"" +
                          named(game, game.forest) + "\": rename one of the folders\n");
  EXPECT_EQ(readFile(forestClass(game)).find("b.png"), std::string::npos);
  // Names made into one class name share its file too.
  makeDirs(game.root + "/src/world/atlas@2x");
  makeDirs(game.root + "/src/world/atlas_2x");
  const RunResult made = runTool(game.root, {"-q", "src/world/atlas@2x", "src/world/atlas_2x"});
  EXPECT_EQ(made.status, 1);
  EXPECT_NE(made.err.find("embedgen: error: folder \"" + named(game, game.root + "/src/world/atlas_2x") +
                          "\": its class file "),
            std::string::npos)
      << made.err;

  fs::remove(forestClass(game));
  const RunResult lost = runTool(game.root, {"src/world/forest", "src/items"},
                                 {"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh"});
  EXPECT_EQ(lost.status, 1);
  EXPECT_NE(lost.err.find("embedgen: error: folders not processed, as the trace cannot be written: \"" +
                          named(game, game.items) + "\"\n"),
            std::string::npos)
      << lost.err;
  EXPECT_FALSE(fs::exists(game.root + "/src/xItems.as"));

  // A working folder that is gone stops only the folders named from it.
  if (windowsTool()) return;
  const std::string gone = game.tmp.path + "/gone";
  makeDirs(gone);
  const RunResult partly = runTool(gone, {"-q", toolPath(game.forest), "items"},
                                   {"/bin/sh", "-c", "rmdir \"$PWD\" && exec \"$@\"", "sh"});
  EXPECT_EQ(partly.status, 1);
  EXPECT_TRUE(fs::exists(forestClass(game)));
  EXPECT_NE(partly.err.find("\nembedgen: error: folder \"items\": cannot fetch the working directory: "),
            std::string::npos)
      << partly.err;
}

// Two runs of their own (a build step per folder, two watches) over sibling
// folders that give one class name: the second may not take the first's class.
TEST(FolderArguments, ClassOfAnotherFolderIsKept) {
  const struct {
    std::string first;
    std::string second;
    std::string classFile;
    bool secondNamedFromGame;  // else run inside the folder, which names paths in full
  } cases[] = {
      {"atlas@2x", "atlas-2x", "xAtlas_2x.as", true},
      {"atlas-2x", "atlas@2x", "xAtlas_2x.as", false},
      {"forest", "Forest", "xForest.as", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    if (windowsTool() && c.first == "forest") continue;  // Wine's folders ignore case
    Game game;
    const std::string world = game.root + "/src/world/";
    makeDirs(world + c.second);
    writeFile(world + c.second + "/second.png", "x");
    fs::remove_all(world + c.first);
    makeDirs(world + c.first);
    writeFile(world + c.first + "/first.png", "x");
    ASSERT_EQ(runTool(world + c.first, {"-q"}).status, 0);
    const std::string firstClass = readFile(world + c.classFile);
    const RunResult second = c.secondNamedFromGame ? runTool(game.root, {"-q", "src/world/" + c.second})
                                                   : runTool(world + c.second, {"-q"});
    const auto shown = [&](const std::string& name) {
      return c.secondNamedFromGame ? named(game, world + name) : toolPath(world + name);
    };
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err,
              "embedgen: error: " + std::string(c.secondNamedFromGame ? "folder" : "working directory") +
                  " \"" + shown(c.second) + "\": its class file \"" + shown(c.classFile) +
                  "\" holds the class of the folder \"" + shown(c.first) +
                  "\", which gives the same class name: rename \"" + c.second + "\" or \"" + c.first +
                  "\"\n");
    EXPECT_EQ(readFile(world + c.classFile), firstClass);
  }
}

// A class written by hand under the name a run would give it: the first run
// that names the folder must not take it, nor must --check call it stale; an
// empty file holds nobody's code.
TEST(FolderArguments, ClassWrittenByHandIsKept) {
  Game game;
  const std::string world = game.root + "/src/world/";
  const std::string mine = "package world {\npublic class xForest { /* mine */ }\n}\n";
  writeFile(world + "xForest.as", mine);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-q", "src/world/forest"},
        std::vector<std::string>{"-q", "-c", "src/world/forest"}}) {
    const RunResult run = runTool(game.root, arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "embedgen: error: folder \"" + named(game, game.forest) + "\": its class file \"" +
                           named(game, forestClass(game)) +
                           "\" was not made by embedgen (it does not start with the generated banner line): "
                           "move it away, or rename \"forest\"\n");
    EXPECT_EQ(readFile(world + "xForest.as"), mine);
  }
  writeFile(world + "xForest.as", "");
  EXPECT_EQ(runTool(game.root, {"-q", "src/world/forest"}).status, 0);
}

// A class names no folder that could still claim it: the folder renamed
// away, or a class of no asset. The run replaces it as any class.
TEST(FolderArguments, ClassThatNoFolderClaimsIsReplaced) {
  Game game;
  const std::string world = game.root + "/src/world/";
  makeDirs(world + "atlas@2x");
  ASSERT_EQ(runTool(world + "atlas@2x", {"-q"}).status, 0);  // embeds nothing
  const std::string empty = readFile(world + "xAtlas_2x.as");
  writeFile(world + "atlas@2x/a.png", "x");
  ASSERT_EQ(runTool(world + "atlas@2x", {"-q"}).status, 0);
  fs::rename(world + "atlas@2x", world + "atlas-2x");
  const RunResult renamed = runTool(world + "atlas-2x", {"-q"});
  EXPECT_EQ(renamed.status, 0) << renamed.err;
  EXPECT_NE(readFile(world + "xAtlas_2x.as").find("\"atlas-2x/a.png\""), std::string::npos);
  // A class of no asset, beside a folder that has assets.
  writeFile(world + "xAtlas_2x.as", empty);
  makeDirs(world + "atlas@2x");
  EXPECT_EQ(runTool(world + "atlas-2x", {"-q"}).status, 0);
  EXPECT_NE(readFile(world + "xAtlas_2x.as").find("\"atlas-2x/a.png\""), std::string::npos);
}

// Folders whose class files differ only in case, in folders that differ only
// in case: the file system holds both, and each gets its own class file.
TEST(FolderArguments, ClassFilesTheSystemTellsApartAreBothWritten) {
  Game game;
  const std::string other = game.root + "/src/World/forest";
  makeDirs(other);
  writeFile(other + "/b.png", "x");
  const std::string otherClass = game.root + "/src/World/xForest.as";
  const Reference forest = referenceRun(game.forest, forestClass(game));
  const Reference upper = referenceRun(other, otherClass);
  const RunResult run = runTool(game.root, {"-q", "src/world/forest", "src/World/forest"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "embedgen: \"" + named(game, forestClass(game)) + "\": written: " + forest.counts +
                         "embedgen: \"" + named(game, otherClass) + "\": written: " + upper.counts);
  EXPECT_EQ(readFile(forestClass(game)), forest.classText);
  EXPECT_EQ(readFile(otherClass), upper.classText);
}

// The parent's names are kept for the run, not listed for each class: a class
// file the run itself wrote is still seen beside the next one.
TEST(FolderArguments, ClassFileWrittenByTheRunIsSeenInAnotherCase) {
  if (windowsTool()) GTEST_SKIP() << "Windows holds one file per name in any case";
  Game game;
  for (const std::string name : {"ab", "aB"}) {
    makeDirs(game.root + "/src/world/" + name);
    writeFile(game.root + "/src/world/" + name + "/" + name + ".png", "x");
  }
  const RunResult run = runTool(game.root, {"-q", "src/world/ab", "src/world/aB"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string written = ": written: 1 picture, 0 sprites, 0 animations, 0 creatures\n";
  EXPECT_EQ(
      run.err,
      "embedgen: \"src/world/xAb.as\"" + written +
          "embedgen: warning: \"xAb.as\" beside the class file \"src/world/xAB.as\": the names differ only "
          "in case, and a system that ignores case takes one for the other: remove \"xAb.as\"\n"
          "embedgen: \"src/world/xAB.as\"" +
          written);
}

// A path longer than the system opens at once reaches the folder as `cd` does.
TEST(FolderArguments, FolderOfAnyLength) {
  if (windowsTool()) GTEST_SKIP() << "Wine keeps paths within 260 characters";
  ScopedTempDir tmp;
  const std::string below = pastPathMax();
  const std::string folder = tmp.path + "/" + below;
  ASSERT_GT(below.size(), 4096u);
  makeDirs(folder);
  // Paths this long reach files only from inside: a shell in the folder makes and reads them.
  ASSERT_EQ(runTool(folder, {}, {"/bin/sh", "-c", "echo x >Tree.PNG && echo x >wolf.anm"}).status, 0);
  const std::vector<std::string> takeClass = {"/bin/sh", "-c", "cat ../xForest.as && rm ../xForest.as"};
  const RunResult inside = runTool(folder);
  ASSERT_EQ(inside.status, 0) << inside.err;
  const std::string classText = runTool(folder, {}, takeClass).out;
  const std::string world = folder.substr(0, folder.size() - 7);
  const struct {
    std::string start;
    std::string argument;
    std::string classFile;  // as the line after the class names it
  } cases[] = {
      {tmp.path, below, below.substr(0, below.size() - 7) + "/xForest.as"},
      {tmp.path, folder, world + "/xForest.as"},
      {world, "forest", "xForest.as"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument.substr(0, 20));
    const RunResult run = runTool(c.start, {c.argument});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, inside.out);
    EXPECT_EQ(run.err.substr(0, c.classFile.size() + 23), "embedgen: \"" + c.classFile + "\": written: ");
    EXPECT_EQ(runTool(folder, {}, takeClass).out, classText);
  }
}

// The class goes beside the link, named after it, as the user named the folder.
TEST(FolderArguments, LinkedFolderIsNamedAfterTheLink) {
  Game game;
  const std::string shared = game.tmp.path + "/shared/forest_v2";
  makeDirs(game.tmp.path + "/shared");
  fs::rename(game.forest, shared);
  fs::create_directory_symlink("../../../shared/forest_v2", game.forest);
  const RunResult named = runTool(game.root, {"src/world/forest"});
  EXPECT_EQ(named.status, 0) << named.err;
  const std::string written = readFile(forestClass(game));
  EXPECT_NE(written.find("package  world { "), std::string::npos);
  EXPECT_NE(written.find("public class xForest { "), std::string::npos);
  EXPECT_EQ(listFolder(game.tmp.path + "/shared"), (std::vector<std::string>{"forest_v2"}));
  if (windowsTool()) return;

  // Entered by a shell's cd, which says where it went in $PWD.
  fs::remove(forestClass(game));
  const RunResult entered =
      runTool(game.root, {}, {"/bin/sh", "-c", "cd src/world/forest && exec \"$@\"", "sh"});
  EXPECT_EQ(entered.status, 0) << entered.err;
  EXPECT_EQ(entered.out, named.out);
  EXPECT_EQ(readFile(forestClass(game)), written);
  EXPECT_EQ(listFolder(game.tmp.path + "/shared"), (std::vector<std::string>{"forest_v2"}));
}

// $PWD names the folder only as a shell's cd leaves it: with . or .. in it,
// or a slash at its end, it would split into other names for the class and
// its package, though it leads to the folder.
TEST(FolderArguments, PwdThatCdWouldNotLeaveIsNotTaken) {
  if (windowsTool()) GTEST_SKIP() << "Windows has no $PWD";
  Game game;
  const Reference plain = referenceRun(game.forest, forestClass(game));
  for (const std::string& pwd :
       {game.forest + "/.", game.forest + "/", game.root + "/src/../src/world/forest"}) {
    SCOPED_TRACE(pwd);
    const RunResult run = runTool(game.forest, {}, {"env", "PWD=" + pwd});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, plain.run.out);
    EXPECT_EQ(readFile(forestClass(game)), plain.classText);
    fs::remove(forestClass(game));
  }
}

struct FileMark {
  std::string text;
  fs::file_time_type time;
};

FileMark markOf(const std::string& path) {
  const auto past = fs::last_write_time(path) - std::chrono::hours(1);
  fs::last_write_time(path, past);
  return {readFile(path), past};
}

std::string crLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
    out += c;
  }
  return out;
}

std::string lf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' && !out.empty() && out.back() == '\r') out.pop_back();
    out += c;
  }
  return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The text with the blanks before each line end taken away, as an editor's trim leaves it.
std::string trimmed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r' || (c == '\n' && (out.empty() || out.back() != '\r'))) {
      while (!out.empty() && isBlank(out.back())) out.pop_back();
    }
    out += c;
  }
  return out;
}

// The text with a space and a tab more before each line end.
std::string padded(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r' || (c == '\n' && (out.empty() || out.back() != '\r'))) out += " \t";
    out += c;
  }
  return out;
}

TEST(Check, ComparesAndWritesNothing) {
  const std::string stale = "is not up to date: run embedgen in ";
  const struct {
    std::string what;
    int status;
    bool runLeavesIt;  // a run afterwards leaves the class file as it is
  } cases[] = {
      {"up to date", 0, true},
      {"other line ends", 0, true},
      {"line ends trimmed", 0, true},  // an editor's trim on save
      {"blanks added at line ends", 0, true},
      {"a blank taken from inside a line", 4, false},
      {"a CR too many", 4, false},  // CR CR LF, as a second conversion leaves a file
      {"asset renamed", 4, false},  // a name of the same length: the sizes agree
      {"missing", 4, false},
      {"refused and stale", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    const Reference reference = referenceRun(game.forest, forestClass(game));
    writeFile(forestClass(game), reference.classText);
    if (c.what == "other line ends") {
      writeFile(forestClass(game), windowsTool() ? lf(reference.classText) : crLf(reference.classText));
    } else if (c.what == "line ends trimmed") {
      writeFile(forestClass(game), trimmed(reference.classText));
    } else if (c.what == "blanks added at line ends") {
      writeFile(forestClass(game), padded(reference.classText));
    } else if (c.what == "a blank taken from inside a line") {
      std::string text = trimmed(reference.classText);
      text.erase(text.find("package  ") + 7, 1);
      writeFile(forestClass(game), text);
    } else if (c.what == "a CR too many") {
      std::string text;
      for (char ch : lf(reference.classText)) text += ch == '\n' ? std::string("\r\r\n") : std::string(1, ch);
      writeFile(forestClass(game), text);
    } else if (c.what == "asset renamed") {
      fs::rename(game.forest + "/sky.jpg", game.forest + "/sea.jpg");
    } else if (c.what == "missing") {
      fs::remove(forestClass(game));
    } else if (c.what == "refused and stale") {
      writeFile(game.forest + "/bad\".png", "x");
    }
    const bool exists = fs::exists(forestClass(game));
    const FileMark before = exists ? markOf(forestClass(game)) : FileMark{};

    const RunResult check = runTool(game.root, {"--check", "src/world/forest"});
    if (c.status == 4) {
      // Under a source root, the command that makes the class up to date names it.
      const RunResult rooted = runTool(game.root, {"-c", "-q", "-s", "src", "src/world/forest"});
      EXPECT_EQ(rooted.err, "embedgen: error: class file \"" + named(game, forestClass(game)) + "\" " +
                                "is not up to date: run embedgen --source-root \"src\" \"" +
                                named(game, game.forest) + "\"\n");
    }
    if (c.status == 4) {
      // Inside the folder, the class file is named from there, as the run names it.
      EXPECT_EQ(runTool(game.forest, {"-c", "-q"}).err, "embedgen: error: class file \"../xForest.as\" " +
                                                            stale + "\"" + toolPath(game.forest) + "\"\n");
    }
    EXPECT_EQ(check.status, c.status) << check.err;
    EXPECT_EQ(check.out.rfind("The current working directory is ", 0), 0u);
    const std::string line = "embedgen: error: class file \"" + named(game, forestClass(game)) + "\" " +
                             stale + "\"" + named(game, game.forest) + "\"\n";
    EXPECT_EQ(check.err == line, c.status == 4) << check.err;
    EXPECT_EQ(fs::exists(forestClass(game)), exists);
    if (exists) {
      EXPECT_EQ(readFile(forestClass(game)), before.text);
      EXPECT_EQ(fs::last_write_time(forestClass(game)), before.time);
    }
    const std::vector<std::string> world =
        exists ? std::vector<std::string>{"forest", "xForest.as"} : std::vector<std::string>{"forest"};
    EXPECT_EQ(listFolder(game.root + "/src/world"), world);

    runTool(game.forest);
    if (exists && c.runLeavesIt) {
      EXPECT_EQ(readFile(forestClass(game)), before.text);
      EXPECT_EQ(fs::last_write_time(forestClass(game)), before.time);
    }
    if (c.status != 1) {
      EXPECT_EQ(runTool(game.root, {"-c", "-q", "src/world/forest"}).status, 0);
    }
  }
}

// Quiet, a build's log holds only what changed: a line for each class written,
// none for one already current, and no trace, which needs no standard output.
TEST(Quiet, OnlyWhatChanged) {
  Game game;
  const Reference reference = referenceRun(game.forest, forestClass(game));
  const std::string forestLine = "embedgen: \"" + named(game, forestClass(game)) + "\": written: ";
  const std::vector<std::string> folders = {"-q", "src/world/forest", "src/items"};
  ASSERT_EQ(runTool(game.root, folders).status, 0);
  for (const std::string& output : {std::string("open"), std::string("closed")}) {
    SCOPED_TRACE(output);
    const std::vector<std::string> closed =
        output == "open" ? std::vector<std::string>{}
                         : std::vector<std::string>{"/bin/sh", "-c", "exec \"$@\" >&-", "sh"};
    for (const std::vector<std::string>& current : {folders, {"-c", "-q", "src/world/forest", "src/items"}}) {
      const RunResult run = runTool(game.root, current, closed);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out + run.err, "");
    }
    fs::remove(forestClass(game));
    const RunResult run = runTool(game.root, folders, closed);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, forestLine + reference.counts);
    EXPECT_EQ(readFile(forestClass(game)), reference.classText);
  }
  // One new picture: one line, that of its class.
  writeFile(game.forest + "/moon.png", "x");
  const RunResult added = runTool(game.root, folders);
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "");
  EXPECT_EQ(added.err, forestLine + "3 pictures, 1 sprite, 1 animation, 1 creature; left out: 1 txt\n");
}

TEST(SourceRoot, PackageIsThePathFromTheRoot) {
  Game game;
  const std::string data = game.root + "/src/org/flixel/data";
  makeDirs(data);
  writeFile(data + "/logo.png", "x");
  const Reference forest = referenceRun(game.forest, forestClass(game));
  const Reference items = referenceRun(game.items, game.root + "/src/xItems.as");

  const RunResult run =
      runTool(game.root, {"--source-root", "src", "src/org/flixel/data", "src/world/forest", "src/items"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string deep = readFile(game.root + "/src/org/flixel/xData.as");
  EXPECT_NE(deep.find(fileText("package  org.flixel { \n")), std::string::npos) << deep;
  EXPECT_NE(deep.find(fileText("[Embed(source = \"data/logo.png\")]")), std::string::npos);
  // One name below the root, or a parent named src: as without a root.
  EXPECT_EQ(readFile(forestClass(game)), forest.classText);
  EXPECT_EQ(readFile(game.root + "/src/xItems.as"), items.classText);
  EXPECT_NE(run.out.find("sub [flixel]   sub2 [data] \n"), std::string::npos);
  if (windowsTool()) {
    // Every folder from the root on is spelt as stored, as the compiler finds it.
    const RunResult typed = runTool(game.root, {"-q", "-s", ".", "SRC\\ORG\\flixel\\DATA"});
    EXPECT_EQ(typed.status, 0) << typed.err;
    EXPECT_NE(readFile(game.root + "/src/org/flixel/xData.as").find(fileText("package  src.org.flixel { \n")),
              std::string::npos);
  }

  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } refusals[] = {
      {{"-s", "src/world", "src/items"},
       "folder \"" + named(game, game.items) + "\": it is not below the source root \"" +
           named(game, game.root + "/src/world") + "\""},
      // A root outside the folder's parent is named from the start too.
      {{"-s", "src/items", "src/world/forest"},
       "folder \"" + named(game, game.forest) + "\": it is not below the source root \"" +
           named(game, game.items) + "\""},
      {{"-ssrc/items", "src/items"},
       "folder \"" + named(game, game.items) + "\": it is the source root itself"},
      // Over several folders too, a refusal of the folder itself names it once.
      {{"-s", "src/world", "src/world/forest", "src/items"},
       "folder \"" + named(game, game.items) + "\": it is not below the source root \"" +
           named(game, game.root + "/src/world") + "\""},
  };
  // Nor does the run warn of what the folder holds, which it did not look at.
  writeFile(game.items + "/._a.png", std::string("\x00\x05\x16\x07", 4));
  makeDirs(game.root + "/src/gfx/addPic/forest");
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.arguments.front());
    const RunResult refused = runTool(game.root, c.arguments);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(problemsIn(refused.err).rfind("embedgen: error: " + c.error, 0), 0u) << refused.err;
  }
  // A package that the compiler would take for the class's call gfx.addPic.
  writeFile(game.root + "/src/gfx/addPic/forest/a.png", "x");
  const RunResult call = runTool(game.root, {"-q", "-s", "src", "src/gfx/addPic/forest"});
  EXPECT_EQ(call.status, 1);
  EXPECT_EQ(call.err.rfind(
                "embedgen: error: package \"gfx.addPic\": package gfx.addPic would be taken for the call", 0),
            0u)
      << call.err;
  EXPECT_FALSE(fs::exists(game.root + "/src/gfx/addPic/xForest.as"));
}

// A folder deep below a source root, run without one: the class as before,
// and a warning that names the package it belongs in and the option that gives it.
TEST(SourceRoot, MissedRootIsSaid) {
  Game game;
  const std::string cave = game.root + "/src/com/studio/levels/cave";
  const std::string tiles = game.root + "/assets/ui/hud/big/tiles";
  for (const std::string& folder : {cave, tiles}) {
    makeDirs(folder);
    writeFile(folder + "/rock.png", "x");
  }
  // The settings of the VS Code extension name the roots; comments and other keys around them.
  writeFile(
      game.root + "/asconfig.json",
      "{\n  // the game\n  \"compilerOptions\": {\n    \"source-path\": [ \"src\", \"assets/./ui/\" ],\n"
      "    \"output\": \"bin/game.swf\"\n  }\n}\n");
  const std::string why = "\": its class goes into package \"";
  const struct {
    std::vector<std::string> arguments;
    std::string warning;  // empty: none
  } cases[] = {
      {{"-s", "src", "src/com/studio/levels/cave"}, ""},
      {{"src/com/studio/levels/cave"},
       "folder \"" + named(game, cave) + why + "levels\", but below the source root \"src\" it belongs in " +
           "package \"com.studio.levels\": run embedgen with --source-root \"src\""},
      {{"assets/ui/hud/big/tiles"},
       "folder \"" + named(game, tiles) + why + "big\", but below the source root \"" +
           toolRelative("assets/ui") +
           "\" it belongs in package \"hud.big\": run embedgen with --source-root \"" +
           toolRelative("assets/ui") + "\""},
      {{"src/world/forest"}, ""},  // its parent's name is its package already
      // Named absolute beside a folder named relative: the root as absolute as the folder.
      {{"@CAVE", "src/world/forest"},
       "folder \"" + toolPath(cave) + why + "levels\", but below the source root \"" +
           toolPath(game.root + "/src") +
           "\" it belongs in package \"com.studio.levels\": run embedgen with --source-root \"" +
           toolPath(game.root + "/src") + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    std::vector<std::string> arguments = c.arguments;
    if (arguments.front() == "@CAVE") arguments.front() = toolPath(cave);
    const RunResult run = runTool(game.root, arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(problemsIn(run.err), c.warning.empty() ? "" : "embedgen: warning: " + c.warning + "\n");
  }
  EXPECT_NE(readFile(cave + "/../xCave.as").find("package  levels"), std::string::npos);
  // An entry from the root, which Windows takes from the root of the folder's drive.
  writeFile(game.root + "/asconfig.json",
            "{\"compilerOptions\": {\"source-path\": [\"" + game.root + "/assets/ui\"]}}");
  const RunResult rooted = runTool(game.root, {"-q", "assets/ui/hud/big/tiles"});
  EXPECT_NE(rooted.err.find("\" it belongs in package \"hud.big\": run embedgen with --source-root \"" +
                            toolRelative("assets/ui") + "\"\n"),
            std::string::npos)
      << rooted.err;
  // Without settings, the nearest folder named src is the root.
  fs::remove(game.root + "/asconfig.json");
  const RunResult bare = runTool(cave, {"-q"});
  EXPECT_NE(
      bare.err.find("\" it belongs in package \"com.studio.levels\": run embedgen with --source-root \"" +
                    toolRelative("../../../..") + "\"\n"),
      std::string::npos)
      << bare.err;
}

// The root is the nearest src at or above the folder's parent, within the
// project (below a folder holding .git, asconfig.json or a src of its own),
// and the advice, followed from where the run started, gives the package that
// the warning names.
TEST(SourceRoot, AdviceFollowedGivesThePackageNamed) {
  const struct {
    std::string folder;   // below the temporary folder, which stands for ~
    std::string marker;   // a file or folder that makes a project root
    std::string package;  // the one the warning names; empty: no warning
  } cases[] = {
      {"src/mygame/src/forest", "", ""},  // right below the project's own src
      {"src/mygame/src/world/forest", "", ""},
      {"src/mygame/assets/forest", "src/mygame/.git", ""},  // ~/src is no root of this project
      {"src/mygame/assets/forest", "src/mygame/src", ""},
      {"src/mygame/src/com/studio/cave", "src/mygame/.git", "com.studio"},
      {"src/mygame/src/com/studio/cave", "", "com.studio"},
      {"work/src/levels/deep/cave", "work/.git", "levels.deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + (c.marker.empty() ? "" : ", with " + c.marker));
    ScopedTempDir home;
    const std::string folder = home.path + "/" + c.folder;
    makeDirs(folder);
    writeFile(folder + "/rock.png", "x");
    if (!c.marker.empty()) makeDirs(home.path + "/" + c.marker);
    // Named relative from above, and run inside the folder.
    for (const auto& [start, arguments] : {std::pair{home.path, std::vector<std::string>{c.folder}},
                                           std::pair{folder, std::vector<std::string>{}}}) {
      const std::string warning = problemsIn(runTool(start, arguments).err);
      if (c.package.empty()) {
        EXPECT_EQ(warning, "");
        continue;
      }
      const std::string belongs =
          "it belongs in package \"" + c.package + "\": run embedgen with --source-root \"";
      const std::size_t at = warning.find(belongs);
      ASSERT_NE(at, std::string::npos) << warning;
      const std::string root = warning.substr(at + belongs.size(), warning.size() - at - belongs.size() - 2);
      std::vector<std::string> followed = {"-q", "--source-root", root};
      followed.insert(followed.end(), arguments.begin(), arguments.end());
      const RunResult run = runTool(start, followed);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(readFile(folder + "/../xCave.as").find("\npackage  " + c.package + " { "), std::string::npos);
    }
  }
}

// What a user should know though nothing failed: a class of nothing, pictures
// that two folders register, and for each class what it holds and what it left out.
TEST(Warnings, WhatAUserShouldKnow) {
  Game game;
  const std::string desert = game.root + "/src/world/desert";
  makeDirs(desert + "/sounds.mp3");  // a folder is no file left out
  for (const char* name : {"sky.jpg", "Tree.PNG", "wind.MP3", "font.ttf", "Makefile", ".hidden"}) {
    writeFile(desert + "/" + name, "x");
  }
  const std::string empty = game.root + "/src/world/empty";
  makeDirs(empty);
  writeFile(empty + "/notes.txt", "x");
  const RunResult run = runTool(game.root, {"src/world/forest", "src/world/empty", "src/world/desert"});
  EXPECT_EQ(run.status, 0);
  const std::string forest = "\"" + named(game, game.forest) + "\"";
  EXPECT_EQ(run.err, "embedgen: \"" + named(game, forestClass(game)) +
                         "\": written: 2 pictures, 1 sprite, 1 animation, 1 creature; left out: 1 txt\n"
                         "embedgen: warning: no picture, sprite, animation or creature in \"" +
                         named(game, empty) +
                         "\": the class embeds nothing\n"
                         "embedgen: \"" +
                         named(game, game.root + "/src/world/xEmpty.as") +
                         "\": written: 0 pictures, 0 sprites, 0 animations, 0 creatures; left out: 1 txt\n"
                         "embedgen: \"" +
                         named(game, game.root + "/src/world/xDesert.as") +
                         "\": written: 2 pictures, 0 sprites, 0 animations, 0 creatures; left out: 1 file "
                         "without extension, 1 mp3, 1 ttf\n"
                         "embedgen: warning: " +
                         forest + " and \"" + named(game, desert) +
                         "\" register 2 of the same picture names (\"sky.jpg\", \"Tree.PNG\"): a loader that "
                         "keeps pictures by name keeps one of each\n");
  // Up to date the second time; --quiet says only what needs doing.
  const RunResult again = runTool(game.root, {"src/world/forest"});
  EXPECT_EQ(again.err,
            "embedgen: \"" + named(game, forestClass(game)) +
                "\": up to date: 2 pictures, 1 sprite, 1 animation, 1 creature; left out: 1 txt\n");
  EXPECT_EQ(runTool(game.root, {"-q", "src/world/forest"}).err, "");
  // Starling's layout: one folder of pictures for each scale, of which the game loads one.
  for (const char* scale : {"1x", "2x"}) {
    makeDirs(game.root + "/textures/" + scale);
    for (const char* name : {"hero.png", "sky.png"})
      writeFile(game.root + "/textures/" + scale + "/" + name, "x");
  }
  ASSERT_EQ(runTool(game.root, {"-q", "textures/1x", "textures/2x"}).status, 0);
  EXPECT_EQ(runTool(game.root, {"-q", "textures/1x", "textures/2x"}).err, "");
  // Numbered frames have as many extensions as files: ten are named.
  const std::string frames = game.root + "/src/world/frames";
  makeDirs(frames);
  for (int i = 1; i <= 12; ++i) writeFile(frames + "/clip.00" + (i < 10 ? "0" : "") + std::to_string(i), "x");
  const std::string framesLine = runTool(frames).err;
  EXPECT_NE(framesLine.find("left out: 1 0001, 1 0002,"), std::string::npos) << framesLine;
  EXPECT_NE(framesLine.find(", 1 0010, and 2 other files\n"), std::string::npos) << framesLine;
}

}  // namespace
}  // namespace embedgen::test
