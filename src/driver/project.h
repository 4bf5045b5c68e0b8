#pragma once

#include <optional>
#include <string>
#include <vector>

#include "util/failure.h"

// The project mode: a run with no folder named, at a game's root, makes every
// asset class the game already has. The game's classes are the list of its
// asset folders: no setting of this tool's own names them.
namespace embedgen {

// A folder that packages are named from: its full path, and its name as the
// user gave it (in asconfig.json, or to --source-root).
struct SourceRoot {
  std::string full;
  std::string named;
};

// The source roots of the project whose root is `root` (a full path), when
// it is one: --source-root naming the root or a folder below it, else the
// "source-path" entries of its asconfig.json ("src" for none). Nothing when
// `root` is no project's root; a failure when its asconfig.json cannot be read.
struct ProjectRoots {
  bool isProject = false;
  std::vector<SourceRoot> roots;
  std::optional<Failure> failure;
  std::vector<Failure> warnings;  // source paths left out: outside the root
};

ProjectRoots projectRootsAt(const std::string& root, const std::optional<SourceRoot>& sourceRoot);

// An asset folder of the project: one whose class file, made by this tool, is
// in its parent.
struct ProjectFolder {
  std::string folder;  // full path
  SourceRoot root;     // the root its package is named from
  // The package the class has now, when the root gives another one.
  std::optional<std::string> packageBefore;
};

struct ProjectFolders {
  std::vector<ProjectFolder> folders;  // in the order of their paths
  std::vector<Failure> warnings;       // folders that could not be listed
  std::vector<Failure> failures;       // class files that could not be read: their folders are left out
  std::size_t rootsListed = 0;         // none: the project has no sources where it says
  std::vector<std::string> walked;     // every folder entered: a watch follows them
};

// Walks every source root once. Hidden folders are not entered, nor links to
// folders followed. Where roots nest, the root that gives the package the
// class has wins; a class whose package no root gives takes the deepest
// root's. A watch calls it again when the project changes.
ProjectFolders projectFolders(const std::vector<SourceRoot>& roots);

// The folders a watch at the project's root follows for folders that come
// and go: the root (its settings), each source root and its parent (a root
// made or removed), and the folders walked (a class made or removed).
std::vector<std::string> projectFollowed(const std::string& root, const std::vector<SourceRoot>& roots,
                                         const std::vector<std::string>& walked);

// Whether a watch at the project's root keeps a folder it watches that the
// walk no longer finds: one below a source root whose folder or class is
// still there (a class deleted is made again, a folder gone is made when it
// is back); not one removed or renamed together with its class.
bool keptByProject(const std::string& folder, const std::string& classFile,
                   const std::vector<SourceRoot>& roots);

// Why a folder is a project's root or source root, which has no class of its
// own: it holds asconfig.json or a folder named src, it is named src, a
// source-path of the nearest asconfig.json above it, or the --source-root.
std::optional<std::string> projectRoleOf(const std::string& folder,
                                         const std::optional<std::string>& sourceRoot);

}  // namespace embedgen
