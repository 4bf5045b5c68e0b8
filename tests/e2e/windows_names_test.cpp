#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scene.h"

// Names that the Windows build cannot hand over exactly. Wine shows the bytes
// of a Linux name that are no UTF-8 as U+FFFD, and finds the file again under
// that spelling, but a class that embeds it by that name names a file that
// does not exist.
namespace embedgen::test {
namespace {

namespace fs = std::filesystem;

const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// A path as the tool names it: its byte 0xFF, which is no UTF-8, as U+FFFD.
std::string shown(std::string path) {
  for (std::size_t at = path.find('\xff'); at != std::string::npos; at = path.find('\xff', at)) {
    path.replace(at, 1, replacement);
  }
  return toolPath(path);
}

TEST(WindowsNames, FileNamedInBytesThatAreNoUtf8IsRefused) {
  if (!windowsTool()) GTEST_SKIP() << "only the Windows build gets such names, spelt with U+FFFD";
  // Beside it, a name of the kind that is no asset, a folder named like a
  // picture, and a file whose U+FFFD is its own.
  Scene scene({"Tree.PNG", "c\xff.png", "notes\xff.txt", "d" + replacement + ".png", "wolf.anm"});
  makeDirs(scene.forest + "/maps\xff.png");
  const RunResult run = runTool(scene.forest);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "embedgen: error: \"c" + replacement +
                         ".png\": cannot be looked at: Invalid or incomplete multibyte or wide character\n");
  EXPECT_NE(run.out.find("\nwolf.anm\n"), std::string::npos) << "every entry is listed";
  scene.expectUntouched();
}

// A folder whose path holds such a name would be traced, named in messages and
// given a package by a path that leads nowhere; the other folders go on.
TEST(WindowsNames, FolderPathInBytesThatAreNoUtf8IsRefused) {
  if (!windowsTool()) GTEST_SKIP() << "only the Windows build gets such paths, spelt with U+FFFD";
  const std::string why =
      "the system shows a name on its path with U+FFFD for what it could not spell, as the bytes of a Linux "
      "name that are no UTF-8, and no folder is named so: rename it in UTF-8";
  const struct {
    std::string start;  // where the run starts, below the temporary folder
    std::vector<std::string> args;
    std::string refused;               // "working directory" or "folder"; empty where the run succeeds
    std::string path;                  // the one refused, below the temporary folder
    std::vector<std::string> written;  // the class files
  } cases[] = {
      {"game/src/w\xffrld/cave", {}, "working directory", "game/src/w\xffrld/cave", {}},
      // Above the package, where the class would even compile.
      {"ga\xffme/src/world/forest", {}, "working directory", "ga\xffme/src/world/forest", {}},
      {"game",
       {"src/w\xffrld/cave", "src/world/forest"},
       "folder",
       "game/src/w\xffrld/cave",
       {"game/src/world/xForest.as"}},
      {"gam" + replacement + "e/src/world/forest",
       {},
       "",
       "",
       {"gam" + replacement + "e/src/world/xForest.as"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    ScopedTempDir tmp;
    for (const std::string& folder :
         std::vector<std::string>{"game/src/w\xffrld/cave", "game/src/world/forest",
                                  "ga\xffme/src/world/forest", "gam" + replacement + "e/src/world/forest"}) {
      makeDirs(tmp.path + "/" + folder);
      writeFile(tmp.path + "/" + folder + "/Tree.png", "png");
    }
    const RunResult run = runTool(tmp.path + "/" + c.start, c.args);
    EXPECT_EQ(run.status, c.refused.empty() ? 0 : 1);
    if (c.refused.empty()) {
      EXPECT_EQ(problemsIn(run.err), "");
    } else {
      // A folder named relative is named so; the working directory by its full path.
      std::string path = shown(tmp.path + "/" + c.path);
      if (!c.args.empty()) path = path.substr(toolPath(tmp.path + "/" + c.start).size() + 1);
      EXPECT_EQ(problemsIn(run.err), "embedgen: error: " + c.refused + " \"" + path + "\": " + why + "\n");
    }
    std::vector<std::string> classes;
    for (const auto& entry : fs::recursive_directory_iterator(tmp.path)) {
      if (entry.path().extension() == ".as") {
        classes.push_back(entry.path().string().substr(tmp.path.size() + 1));
      }
    }
    EXPECT_EQ(classes, c.written);
  }
}

}  // namespace
}  // namespace embedgen::test
