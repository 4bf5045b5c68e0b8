#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tool_runner.h"

// What the end-to-end tests of failures and of the class file share.
namespace embedgen::test {

// As an earlier run made it.
inline const std::string oldClass = bannerLine + "// the class file of an earlier run\n";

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

// Why the unprivileged user cannot reach the tests' folders, if it cannot:
// they lie in one that only root may enter (TMPDIR=/root/tmp), which no
// permission bit of a test's own can mend. Empty when it can, or when the
// tests do not run as root.
inline std::string unprivilegedCannotReachTests() {
  if (geteuid() != 0) return {};
  const std::string folder = std::filesystem::temp_directory_path().string();
  std::string command;
  for (const std::string& word : unprivileged()) command += word + " ";
  if (std::system((command + "test -x '" + folder + "'").c_str()) == 0) return {};
  return "user 65534, who runs the tool here, cannot enter " + folder +
         ": give the tests a TMPDIR that every user may enter";
}

// A folder's worth of sprites: a class text far longer than a pipe holds or a
// small file size limit lets through.
inline std::vector<std::string> manySprites(int count) {
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) files.push_back("sprite_number_" + std::to_string(i) + ".xms");
  return files;
}

// The cases of a table that cannot run here, each with the reason. A test that
// could run none of its cases reports itself skipped with the reasons, so
// that it never passes having checked nothing.
struct LeftOut {
  int ran = 0;
  std::string reasons;

  void add(const std::string& label, const std::string& reason) {
    reasons += (reasons.empty() ? "" : "; ") + label + ": " + reason;
  }
  // Call once the table is done, from the test's own body.
  bool noneRan() const {
    if (ran == 0) return true;
    if (!reasons.empty()) std::cout << "Left out here: " << reasons << '\n';
    return false;
  }
};

// Why a case cannot run on this machine (no root, a file system without a
// flag): CI, which sets EMBEDGEN_NO_SKIP, has all it needs, and fails there.
inline std::string missingHere(const std::string& why) {
  if (std::getenv("EMBEDGEN_NO_SKIP") != nullptr) ADD_FAILURE() << why;
  return why;
}

// A file or folder that nobody, root included, may change or give new
// entries (chattr +i) while this lives; empty `why` when it could be set.
struct Immutable {
  std::string path;
  std::string why;

  explicit Immutable(const std::string& target) {
    if (geteuid() != 0) {
      why = missingHere("needs root to make a file immutable");
    } else if (std::system(("chattr +i '" + target + "' 2>/dev/null").c_str()) != 0) {
      why = missingHere(
          "chattr +i failed: the temporary folder's file system takes no immutable flag, or "
          "root lacks CAP_LINUX_IMMUTABLE here");
    } else {
      path = target;
    }
  }
  ~Immutable() {
    if (path.empty()) return;
    const int undone = std::system(("chattr -i '" + path + "'").c_str());
    EXPECT_EQ(undone, 0) << path << " stays immutable";
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
};

// Sends the scene's run in place: a second name for the class file, or, on
// Windows, where a hard-linked class file is renamed over, a folder that
// takes no new file. `folder` is what the class file's folder then holds.
struct InPlace {
  std::optional<Immutable> frozen;
  std::string why;  // why the run cannot be sent in place here, if it cannot
  std::vector<std::string> folder{"forest", "xForest.as"};

  explicit InPlace(const Scene& scene) {
    if (windowsTool()) {
      frozen.emplace(scene.world);
      why = frozen->why;
    } else {
      std::filesystem::create_hard_link(scene.classPath, scene.world + "/other.as");
      folder.insert(folder.begin() + 1, "other.as");
    }
  }
};

// A shell that runs `script`, then the tool in its place.
inline std::vector<std::string> shell(const std::string& script) {
  return {"/bin/sh", "-c", script + "; exec \"$@\"", "sh"};
}

}  // namespace embedgen::test
