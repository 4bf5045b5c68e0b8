#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tool_runner.h"

// What the end-to-end tests of failures and of the class file share.
namespace embedgen::test {

inline const std::string oldClass = "// the class file of an earlier run\n";

// A forest folder beside an earlier class file that a failed run must keep.
struct Scene {
  ScopedTempDir tmp;
  std::string world = tmp.path + "/game/src/world";
  std::string forest = world + "/forest";
  std::string classPath = world + "/xForest.as";

  explicit Scene(const std::vector<std::string>& files = {"Tree.PNG", "wolf.anm"}) {
    makeDirs(forest);
    for (const std::string& file : files) writeFile(forest + "/" + file, "x");
    writeFile(classPath, oldClass);
  }

  // The earlier class file byte for byte, and no temporary file left behind.
  void expectUntouched() const {
    EXPECT_EQ(readFile(classPath), oldClass);
    EXPECT_EQ(listFolder(world), (std::vector<std::string>{"forest", "xForest.as"}));
  }
};

// Runs the tool as an unprivileged user, so that permission bits hold even for root.
inline std::vector<std::string> unprivileged() {
  if (geteuid() != 0) return {};
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

// A folder's worth of sprites: a class text far longer than a pipe holds or a
// small file size limit lets through.
inline std::vector<std::string> manySprites(int count) {
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) files.push_back("sprite_number_" + std::to_string(i) + ".xms");
  return files;
}

// A shell that runs `script`, then the tool in its place.
inline std::vector<std::string> shell(const std::string& script) {
  return {"/bin/sh", "-c", script + "; exec \"$@\"", "sh"};
}

}  // namespace embedgen::test
