#pragma once

#include <string>
#include <string_view>
#include <vector>

// Every cut of a path into its names happens here.
namespace embedgen {

// Whether a backslash belongs to a folder's name, as on POSIX, or separates
// folders; the system's own style is platform.h's nativePathStyle.
enum class PathStyle { posix, windows };

// The separators of a style: "/" or "/\\".
const char* separatorsOf(PathStyle style);

// `path` taken from the folder `base` (an absolute POSIX path) as the shell's
// `cd` takes it: an absolute path stands alone, "." and empty names go, ".."
// takes away the name before it, and no link is followed. The result is
// absolute, with no separator at its end but for the root "/".
std::string resolvedPath(std::string_view base, std::string_view path);

// Whether the path names its folder without a working directory: from the
// root on POSIX; from a drive or a share, or from the current drive's root, on Windows.
bool isAbsolutePath(std::string_view path, PathStyle style);

// The absolute path `path` as named from the folder `base` (absolute too, both
// free of "." and ".."): "world/forest", "../items", "." for base itself,
// separated by '/' or, in the Windows style, '\'. Empty when the two share no
// root (two drives on Windows).
std::string relativePath(std::string_view base, std::string_view path, PathStyle style);

// The names of a path, empty ones left out ("/a//b/" gives a and b).
std::vector<std::string_view> namesOf(std::string_view path, PathStyle style);

// What comes before the path's last separator: "" when it has none.
std::string parentOf(std::string_view path, PathStyle style);

// What comes after the path's last separator: the whole path when it has none.
std::string lastNameOf(std::string_view path, PathStyle style);

// The folder and the name of a file whose own name holds no backslash, such
// as a class file: cut at the last separator of either kind, whatever the
// platform; the folder of a bare name is ".".
std::string folderOf(std::string_view path);
std::string nameOf(std::string_view path);

// Where the name before the last separator starts: one past the separator
// before it, or npos when there is none (a root, or a folder directly below one).
std::size_t parentStart(std::string_view path, PathStyle style);

// The last two names of a folder's path: its parent's and its own.
struct PathSplit {
  std::string parentName;
  std::string dirName;
};

// Splits at '/' and '\' alike, whatever the platform.
PathSplit splitWorkDir(std::string_view workDir);

}  // namespace embedgen
