#include <algorithm>
#include <utility>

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

}  // namespace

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
