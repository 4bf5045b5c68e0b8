#include <algorithm>
#include <utility>

#include "outfile/outfile.h"
#include "platform/platform.h"
#include "refusal/refusal.h"
#include "util/ascii.h"

namespace embedgen {

namespace {

// The file system tells files apart: two class files are one when their
// folders are one folder (by identity, however the paths spell it) and their
// names are equal. Names that differ only in case are two files where the
// folder holds both folders, which a folder that ignores case cannot, and one
// folder where it ignores case, which the identity finds. Where the folder
// cannot be looked at, the paths are compared as a system that ignores case
// would, as no listing will tell.
std::string classFileKey(const NamedFolder& folder) {
  if (std::optional<std::string> parent = fileIdOf(folder.parent))
    return "id:" + *parent + "/" + folder.className;
  std::string path = folder.classFile;
  std::transform(path.begin(), path.end(), path.begin(), asciiLower);
  return "path:" + path;
}

bool sameFolder(const NamedFolder& a, const NamedFolder& b) {
  const std::optional<std::string> idA = fileIdOf(a.path);
  const std::optional<std::string> idB = idA ? fileIdOf(b.path) : std::nullopt;
  return idA && idB ? *idA == *idB : a.path == b.path;
}

// The folder whose assets the class file embeds, as its first [Embed] line
// names it ("forest" of "forest/sky.jpg"); none in a class that embeds nothing,
// or in a file that no run wrote. A folder's own name holds no '/' on any
// system, and a name that would close the string is never embedded.
std::string embeddedFolder(std::string_view head) {
  constexpr std::string_view embed = "[Embed(source = \"";
  const std::size_t at = head.find(embed);
  if (at == std::string::npos) return {};
  const std::size_t start = at + embed.size();
  const std::size_t end = head.find_first_of("/\"\n", start);
  if (end == std::string::npos || head[end] != '/') return {};
  std::string folder(head.substr(start, end - start));
  // No folder is named so: a class that names one was not a run's.
  return folder == "." || folder == ".." ? std::string() : folder;
}

}  // namespace

std::optional<Failure> classOfAnotherFolder(const ListedFolder& folder, const ClassNames& names) {
  // Past the package's and the class's names, both bounded by a path's length.
  constexpr std::size_t headLimit = std::size_t{1} << 20;
  const std::string head = fileHeadThrough(folder.classFile, "[Embed(source = \"", headLimit);
  const std::string parent = folder.path.substr(0, folder.path.size() - names.dirName.size());
  // A class that a hand wrote under the name (an empty file is none) is code
  // that a run would lose for good.
  if (!head.empty() && !startsWithBanner(head)) {
    return Failure{folder.what + " " + quoted(folder.path),
                   "its class file " + quoted(parent + names.className + ".as") +
                       " was not made by embedgen (it does not start with the generated banner line): move "
                       "it away, or rename " +
                       quoted(names.dirName)};
  }
  const std::string other = embeddedFolder(head);
  if (other.empty() || other == names.dirName) return std::nullopt;
  // Named beside the class file as the run opens it: a path past PATH_MAX is
  // opened from its parent.
  const std::string besideClass = folderOf(folder.classFile) + "/";
  const std::optional<std::string> otherId = fileIdOf(besideClass + other);
  const std::optional<std::string> ownId = otherId ? fileIdOf(besideClass + names.dirName) : std::nullopt;
  // A folder renamed, or renamed in case where the file system ignores case,
  // left the class behind: no other folder has a claim on it.
  if (!otherId || !ownId || *otherId == *ownId) return std::nullopt;
  return Failure{folder.what + " " + quoted(folder.path),
                 "its class file " + quoted(parent + names.className + ".as") +
                     " holds the class of the folder " + quoted(parent + other) +
                     ", which gives the same class name: rename " + quoted(names.dirName) + " or " +
                     quoted(other)};
}

Claim claimClassFile(ClassFiles& files, const NamedFolder& folder) {
  const auto [claimed, fresh] = files.claimed.try_emplace(classFileKey(folder), folder);
  if (fresh) return {};
  const NamedFolder& earlier = claimed->second;
  if (sameFolder(earlier, folder)) return {true, std::nullopt};
  return {false, Failure{"folder " + quoted(folder.path), "its class file " + quoted(folder.classFile) +
                                                              " is also the one of " + quoted(earlier.path) +
                                                              ": rename one of the folders"}};
}

}  // namespace embedgen
