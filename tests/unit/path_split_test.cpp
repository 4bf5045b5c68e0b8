#include <gtest/gtest.h>

#include "driver/driver.h"
#include "refusal/refusal.h"
#include "util/path.h"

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
      // What an identifier cannot hold becomes '_', as in the variable names.
      {"/g/my level", "g", "my level", "../xMy_level.as"},
      {"/g/atlas@2x", "g", "atlas@2x", "../xAtlas_2x.as"},
      {"/g/mipmap-hdpi", "g", "mipmap-hdpi", "../xMipmap_hdpi.as"},
      {"/g/a\xFF\xE2\x98\x85", "g", "a\xFF\xE2\x98\x85", "../xA__.as"},  // a byte of no UTF-8, a star
      {"/g/\xC3\xA9t\xC3\xA9", "g", "\xC3\xA9t\xC3\xA9", "../x\xC3\xA9t\xC3\xA9.as"},
      // Beyond U+FFFF, as in a variable name: the compiler may read its halves apart.
      {"/g/\xE7\x8B\xBC\xF0\xA0\xAE\xB7", "g", "\xE7\x8B\xBC\xF0\xA0\xAE\xB7", "../x\xE7\x8B\xBC_.as"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE("workDir: " + c.workDir);
    const PathSplit split = splitWorkDir(c.workDir);
    EXPECT_EQ(split.parentName, c.parentName);
    EXPECT_EQ(split.dirName, c.dirName);
    EXPECT_EQ(outputPathOf("..", classNameOf(split.dirName)), c.outputPath);
  }
  // The class file's folder takes its temporary file: a bare name's is ".",
  // and either separator ends it, as a Windows path may hold both.
  EXPECT_EQ(folderOf("xForest.as"), ".");
  EXPECT_EQ(folderOf("C:\\game/src\\xArt.as"), "C:\\game/src");
  EXPECT_EQ(nameOf("C:\\game/src\\xArt.as"), "xArt.as");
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

// Folders named on the command line are taken as the shell's cd takes them.
TEST(PathSplit, FolderArgumentsResolveAsCdDoes) {
  const struct {
    std::string base;
    std::string path;
    std::string resolved;
  } cases[] = {
      {"/game", "src/world/forest", "/game/src/world/forest"},
      {"/game", "src/world/forest/", "/game/src/world/forest"},
      {"/game", "./src//world/./forest//", "/game/src/world/forest"},
      {"/game/src", "../src/world", "/game/src/world"},
      {"/game/src/link", "..", "/game/src"},  // the link's own parent, not its target's
      {"/game", "/abs/forest", "/abs/forest"},
      {"/game", ".", "/game"},
      {"/", "..", "/"},
      {"/game", "../../..", "/"},
      {"/game", "a\\b", "/game/a\\b"},  // a name of its own on POSIX
      {"/game", "...", "/game/..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base + " + " + c.path);
    EXPECT_EQ(resolvedPath(c.base, c.path), c.resolved);
  }
}

TEST(PathSplit, PackageUnderASourceRoot) {
  constexpr auto posix = PathStyle::posix;
  constexpr auto windows = PathStyle::windows;
  const struct {
    std::string root;
    std::string folder;
    PathStyle style;
    std::string package;  // or "refused"
  } cases[] = {
      {"/game/src", "/game/src/org/flixel/data", posix, "org.flixel"},
      {"/game/src", "/game/src/world/forest", posix, "world"},
      {"/game/src", "/game/src/forest", posix, ""},  // the top-level package
      {"/game/src", "/game/src", posix, "refused"},
      {"/game/src", "/game", posix, "refused"},
      {"/game/src/world", "/game/src/items", posix, "refused"},
      {"/game/src", "/game/srcx/world/forest", posix, "refused"},
      {"/game/src", "/other/src/world/forest", posix, "refused"},
      {"/game/Src", "/game/src/world/forest", posix, "refused"},
      {"/", "/world/forest", posix, "world"},
      {"C:\\game\\src", "C:\\game\\src\\org\\flixel\\data", windows, "org.flixel"},
      {"C:\\game\\SRC", "c:\\Game\\src\\world\\forest", windows, "world"},
      {"C:\\game\\src", "C:\\game\\src\\forest", windows, ""},
      {"C:\\", "C:\\world\\forest", windows, "world"},
      {"C:\\game\\src", "D:\\game\\src\\world\\forest", windows, "refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root + " / " + c.folder);
    const PackageUnderRoot under = packageUnder(c.root, c.folder, c.style);
    EXPECT_EQ(under.failure ? "refused" : under.package, c.package);
    if (under.failure) {
      // The refusal names both folders.
      EXPECT_NE(under.failure->what.find(c.folder), std::string::npos);
      EXPECT_NE(under.failure->why.find(c.root), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace embedgen
