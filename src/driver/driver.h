#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "util/failure.h"

namespace embedgen {

// The last two components of the working directory's path.
struct PathSplit {
  std::string parentName;
  std::string dirName;
};

// Splits at '/' and '\' alike, whatever the platform.
PathSplit splitWorkDir(std::string workDir);

// Whether a backslash belongs to a folder's name, as on POSIX, or separates folders.
enum class PathStyle { posix, windows };

#ifdef _WIN32
inline constexpr PathStyle nativePathStyle = PathStyle::windows;
#else
inline constexpr PathStyle nativePathStyle = PathStyle::posix;
#endif

// Why splitWorkDir would give names that are not the folder and its parent, if
// it would: a backslash inside either name on POSIX, where the split still cuts
// at it, or a folder with no parent folder (a root, or directly below one).
std::optional<Failure> splitProblem(const std::string& workDir, PathStyle style);

// "x" and the folder name with its first letter in ASCII upper case.
std::string classNameOf(std::string dirName);

// The class file's path, in the parent folder.
std::string outputPathOf(std::string className);

// codePageRefusal for every file name the class would embed.
std::vector<Failure> codePageRefusals(unsigned codePage, const AssetCatalogue& catalogue);

// The whole run; returns the process's exit status.
int runGenerator();

}  // namespace embedgen
