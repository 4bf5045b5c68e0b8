#include "driver/project.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>

#include "catalogue/catalogue.h"
#include "classgen/classgen.h"
#include "driver/driver.h"
#include "outfile/outfile.h"
#include "platform/platform.h"
#include "refusal/refusal.h"
#include "util/ascii.h"
#include "util/path.h"

namespace embedgen {

namespace {

std::string below(const std::string& folder, std::string_view name) {
  const char* separator = nativePathStyle == PathStyle::windows ? "\\" : "/";
  return folder + separator + std::string(name);
}

// Far more than any project's settings take.
constexpr std::size_t configLimit = std::size_t{1} << 20;

// The folder or one below it; not one above or beside it.
bool atOrBelow(const std::string& folder, const std::string& path) {
  const std::string relative = relativePath(folder, path, nativePathStyle);
  return !relative.empty() && relative != ".." && relative.rfind("..", 0) != 0;
}

// A class file's candidates in a listing: only these few names are kept of
// the thousands of pictures.
bool mayBeClassFile(std::string_view name) {
  return name.size() > 4 && (name[0] == 'x' || name[0] == 'X') &&
         equalIgnoringAsciiCase(name.substr(name.size() - 3), ".as");
}

// The start of a file: the banner and the package line are in its first
// lines. 0, or the errno value of why it cannot be read.
int readStart(const std::string& path, std::string& start) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return errno;
  start.resize(4096);
  start.resize(std::fread(start.data(), 1, start.size(), file));
  const int error = std::ferror(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(file);
  return error;
}

// The class file of `folder` in its parent's listing, as the file system
// stores it: the name a run makes, or on a system that ignores case, a name
// that differs from it only in case. Its start, when this tool made it.
// A class file that cannot be read is said: a folder left out in silence
// would pass --check with its class out of date.
std::optional<std::string> generatedClassStart(const std::string& parent, const std::string& folderName,
                                               const std::vector<std::string>& files,
                                               std::vector<Failure>& failures) {
  const std::string name = classNameOf(folderName) + ".as";
  const bool listed = std::any_of(files.begin(), files.end(), [&](const std::string& file) {
    return equalIgnoringAsciiCase(file, name);
  });
  if (!listed) return std::nullopt;
  std::string start;
  // Opened by the run's own spelling: only a system that ignores case finds another.
  const std::string path = below(parent, name);
  if (const int error = readStart(path, start)) {
    // Only a system that tells cases apart lists a name it cannot open by the run's spelling.
    if (error != ENOENT) failures.push_back({"cannot read the class file " + quoted(path), errorText(error)});
    return std::nullopt;
  }
  if (!startsWithBanner(start)) return std::nullopt;
  return start;
}

// The folder's asconfig.json into `text`, when it has one that can be read. A
// path too long to open by tells nothing, and no refusal rests on it.
bool holdsSettings(const std::string& folder, std::string& text) {
  text.clear();
  const int error = readWholeFile(below(folder, "asconfig.json"), text, configLimit);
  return error != ENOENT && error != ENAMETOOLONG && error != ENOTDIR;
}

struct Found {
  std::string folder;
  std::optional<std::string> package;  // the one its class names
};

// Walks one root, leaving out the folders that are roots themselves, which are walked on their own.
void walkRoot(const SourceRoot& root, const std::vector<SourceRoot>& roots, std::vector<Found>& found,
              ProjectFolders& project) {
  std::vector<Failure>& warnings = project.warnings;
  std::vector<std::string> pending{root.full};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    WalkedFolder walked = listForWalk(folder, mayBeClassFile);
    if (folder == root.full && walked.error == 0) ++project.rootsListed;
    if (walked.error == 0) project.walked.push_back(folder);
    if (walked.error != 0) {
      const std::string what = folder == root.full ? "source root " : "folder ";
      warnings.push_back({"cannot list " + what + quoted(folder), errorText(walked.error)});
      if (walked.folders.empty()) continue;
    }
    std::sort(walked.folders.begin(), walked.folders.end());
    for (auto name = walked.folders.rbegin(); name != walked.folders.rend(); ++name) {
      if (name->front() == '.') continue;  // .git, .svn: the tools' own
      const std::string path = below(folder, *name);
      if (auto start = generatedClassStart(folder, *name, walked.files, project.failures)) {
        found.push_back({path, packageNamedIn(*start)});
      }
      const bool otherRoot = std::any_of(roots.begin(), roots.end(),
                                         [&](const SourceRoot& other) { return other.full == path; });
      if (!otherRoot) pending.push_back(path);
    }
  }
}

// The root whose package the class has, else the deepest root the folder is below.
ProjectFolder placed(const Found& found, const std::vector<SourceRoot>& roots) {
  ProjectFolder folder{found.folder, {}, std::nullopt};
  std::optional<std::string> deepestPackage;
  std::size_t deepest = 0;
  for (const SourceRoot& root : roots) {
    const PackageUnderRoot under = packageUnder(root.full, found.folder, nativePathStyle);
    if (under.failure) continue;
    if (found.package == under.package) {
      folder.root = root;
      return folder;
    }
    const std::size_t depth = namesOf(root.full, nativePathStyle).size();
    if (!deepestPackage || depth > deepest) {
      deepest = depth;
      deepestPackage = under.package;
      folder.root = root;
    }
  }
  folder.packageBefore = found.package;
  return folder;
}

}  // namespace

ProjectRoots projectRootsAt(const std::string& root, const std::optional<SourceRoot>& sourceRoot) {
  ProjectRoots project;
  if (sourceRoot) {
    // A source root above the current folder keeps its meaning: the current folder is the asset folder.
    if (!atOrBelow(root, sourceRoot->full)) return project;
    project.isProject = true;
    project.roots.push_back(*sourceRoot);
    return project;
  }
  // The root is the working directory, whose full path may be too long to open by.
  const std::string settings = "asconfig.json";
  std::string text;
  if (const int error = readWholeFile(settings, text, configLimit)) {
    if (error == ENOENT) return project;
    project.isProject = true;
    project.failure = Failure{"cannot read the project's settings " + quoted(settings), errorText(error)};
    return project;
  }
  project.isProject = true;
  SourcePaths paths = sourcePathsIn(text);
  if (paths.problem) {
    project.failure = Failure{"project's settings " + quoted(settings), *paths.problem};
    return project;
  }
  if (paths.paths.empty()) paths.paths.emplace_back("src");
  for (const std::string& path : paths.paths) {
    const std::string full = sourcePathFrom(root, path);
    // The project mode writes nothing outside the project: a library's
    // sources shared from beside it keep the classes their own runs make.
    if (!atOrBelow(root, full)) {
      project.warnings.push_back({"source path " + quoted(path) + " of " + quoted(settings),
                                  "it lies outside the project, whose mode makes no class there: name its "
                                  "folders to make theirs"});
      continue;
    }
    if (std::none_of(project.roots.begin(), project.roots.end(),
                     [&](const SourceRoot& known) { return known.full == full; })) {
      project.roots.push_back({full, path});
    }
  }
  return project;
}

ProjectFolders projectFolders(const std::vector<SourceRoot>& roots) {
  std::vector<Found> found;
  ProjectFolders project;
  for (const SourceRoot& root : roots) walkRoot(root, roots, found, project);
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.folder < b.folder; });
  for (const Found& one : found) {
    // A folder below nested roots is found from each: it is one folder.
    if (!project.folders.empty() && project.folders.back().folder == one.folder) continue;
    project.folders.push_back(placed(one, roots));
  }
  return project;
}

std::vector<std::string> projectFollowed(const std::string& root, const std::vector<SourceRoot>& roots,
                                         const std::vector<std::string>& walked) {
  std::vector<std::string> followed = walked;
  followed.push_back(root);
  for (const SourceRoot& source : roots) {
    followed.push_back(source.full);
    followed.push_back(parentOf(source.full, nativePathStyle));
  }
  std::sort(followed.begin(), followed.end());
  followed.erase(std::unique(followed.begin(), followed.end()), followed.end());
  return followed;
}

bool keptByProject(const std::string& folder, const std::string& classFile,
                   const std::vector<SourceRoot>& roots) {
  const bool belowRoot = std::any_of(roots.begin(), roots.end(),
                                     [&](const SourceRoot& root) { return atOrBelow(root.full, folder); });
  return belowRoot && (fileIdOf(folder) || fileIdOf(classFile));
}

std::optional<std::string> projectRoleOf(const std::string& folder,
                                         const std::optional<std::string>& sourceRoot) {
  if (sourceRoot && *sourceRoot == folder) return "the --source-root";
  std::string text;
  if (holdsSettings(folder, text)) return "it holds asconfig.json";
  if (fileIdOf(below(folder, "src"))) return "it holds a folder named src";
  for (std::string above = parentOf(folder, nativePathStyle); !namesOf(above, nativePathStyle).empty();
       above = parentOf(above, nativePathStyle)) {
    if (!holdsSettings(above, text)) continue;
    for (const std::string& path : sourcePathsIn(text).paths) {
      if (sourcePathFrom(above, path) == folder)
        return "a source-path of " + quoted(below(above, "asconfig.json"));
    }
    break;  // the nearest settings speak for the project
  }
  if (lastNameOf(folder, nativePathStyle) == "src") return "named src";
  return std::nullopt;
}

}  // namespace embedgen
