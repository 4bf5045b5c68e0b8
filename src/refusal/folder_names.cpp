/*
 * Checks where an asset folder sits. splitProblem refuses a working directory that a POSIX
 * backslash would split, or that has no parent to name a package. packageUnder builds the dotted
 * package from the folder names that lie between a source root and the folder's parent, and
 * refuses a folder that is the root or lies outside it.
 */
#include <algorithm>
#include <string_view>
#include <vector>

#include "refusal/refusal.h"
#include "util/ascii.h"

namespace embedgen {

std::optional<Failure> splitProblem(const std::string& workDir, PathStyle style, const std::string& called) {
  const std::string what = called + " " + quoted(workDir);
  if (style == PathStyle::posix) {
    const std::size_t parent = parentStart(workDir, PathStyle::posix);
    // The search starts where parentStart puts the parent, or at 0 when it finds none; a backslash
    // before that position is not refused here.
    if (workDir.find('\\', parent == std::string::npos ? 0 : parent) != std::string::npos) {
      return Failure{what,
                     "a backslash in the folder's or its parent's name would split the name into folders "
                     "that do not exist: rename the folder"};
    }
  }
  if (parentStart(workDir, PathStyle::windows) == std::string::npos) {
    return Failure{what,
                   "the class goes into the parent folder, and a root or a folder directly below one has "
                   "no parent folder that can name its package: move the assets into a folder below "
                   "another one, such as src/<folder>"};
  }
  return std::nullopt;
}

namespace {

// Windows' file systems take a name in any case; the names compared come from
// one folder's path and may differ only in the case a user typed.
bool sameName(std::string_view a, std::string_view b, PathStyle style) {
  return style == PathStyle::windows ? equalIgnoringAsciiCase(a, b) : a == b;
}

}  // namespace

PackageUnderRoot packageUnder(const std::string& sourceRoot, const std::string& folder, PathStyle style) {
  const std::vector<std::string_view> root = namesOf(sourceRoot, style);
  const std::vector<std::string_view> names = namesOf(folder, style);
  // Each of the root's names must match the folder's name at the same place; a folder with fewer
  // names than the root can never be within it.
  const bool within =
      names.size() >= root.size() &&
      std::equal(root.begin(), root.end(), names.begin(),
                 [style](std::string_view a, std::string_view b) { return sameName(a, b, style); });
  const std::string what = "folder " + quoted(folder);
  if (within && names.size() == root.size()) {
    return {{},
            Failure{what, "it is the source root itself, " + quoted(sourceRoot) +
                              ", whose class would lie outside it: name the asset folders below it"}};
  }
  if (!within) {
    return {{},
            Failure{what, "it is not below the source root " + quoted(sourceRoot) +
                              ", which names the package: name a folder below it, or another source root"}};
  }
  std::string package;
  // The last name is the folder itself and is left out. For a root of two names and a folder of
  // four (the root's two, world, forest), i takes only the value 2 and the package is world. A
  // folder directly below the root gets the empty package.
  for (std::size_t i = root.size(); i + 1 < names.size(); ++i) {
    if (!package.empty()) package += '.';
    package += names[i];
  }
  // An empty package is a result here, not a failure.
  return {package, std::nullopt};
}

}  // namespace embedgen
