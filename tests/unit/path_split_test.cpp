#include <gtest/gtest.h>

#include "driver/driver.h"

namespace embedgen {
namespace {

struct SplitCase {
  std::string workDir;
  std::string parentName;
  std::string dirName;
  std::string outputPath;
};

TEST(PathSplit, ParentFolderClassAndOutputPath) {
  const SplitCase cases[] = {
      {"/home/dev/game/src/world/forest", "world", "forest", "../xForest.as"},
      {"C:\\game\\src\\world\\forest", "world", "forest", "../xForest.as"},
      {"/home/dev/game/src/items", "src", "items", "../xItems.as"},
      {"C:\\game/src\\art", "src", "art", "../xArt.as"},
      {"C:\\abc", "C:", "abc", "../xAbc.as"},
      {"C:\\", "C:", "", "../x.as"},
      {"/abc", "abc", "abc", "../xAbc.as"},
      {"/", "", "", "../x.as"},
      {"abc", "abc", "abc", "../xAbc.as"},
      {"Z:\\tmp\\src\\world\\forest", "world", "forest", "../xForest.as"},
      {"/g/3d", "g", "3d", "../x3d.as"},     // a digit keeps its place
      {"/g/Zoo", "g", "Zoo", "../xZoo.as"},  // upper case stays
      {"/g/my level", "g", "my level", "../xMy level.as"},
      {"/g/\xC3\xA9t\xC3\xA9", "g", "\xC3\xA9t\xC3\xA9", "../x\xC3\xA9t\xC3\xA9.as"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE("workDir: " + c.workDir);
    const PathSplit split = splitWorkDir(c.workDir);
    EXPECT_EQ(split.parentName, c.parentName);
    EXPECT_EQ(split.dirName, c.dirName);
    EXPECT_EQ(outputPathOf(classNameOf(split.dirName)), c.outputPath);
  }
}

// The split cuts at both separators everywhere; where that would not give the
// folder and its parent, the run is refused.
TEST(PathSplit, RefusedWhereTheSplitMisleads) {
  constexpr auto posix = PathStyle::posix;
  constexpr auto windows = PathStyle::windows;
  const struct {
    std::string workDir;
    PathStyle style;
    bool refused;
  } cases[] = {
      {"/home/dev/game/src/world/forest", posix, false},
      {"C:\\game\\src\\world\\forest", windows, false},
      {"C:\\game/src\\art", windows, false},
      {"/g/w/a\\b", posix, true},       // class xB in w/, sources under b/
      {"/g/a\\b/forest", posix, true},  // package a, one folder too high
      {"/g/a\\b/forest", windows, false},
      {"/g\\x/w/forest", posix, false},  // above the parent, a backslash splits nothing
      {"/x", posix, true},               // package x for a class in the root
      {"/x", windows, true},
      {"/", posix, true},
      {"C:\\abc", windows, true},
      {"C:\\", windows, true},
      {"\\\\server\\share\\forest", windows, false},
      {"/g/x", posix, false},
      {"//x", posix, true},  // an empty parent name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("workDir: " + c.workDir);
    const std::optional<Failure> problem = splitProblem(c.workDir, c.style);
    EXPECT_EQ(problem.has_value(), c.refused);
    if (problem) {
      EXPECT_EQ(problem->what, "working directory \"" + c.workDir + "\"");
    }
  }
}

}  // namespace
}  // namespace embedgen
