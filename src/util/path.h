#pragma once

#include <string>
#include <string_view>

namespace embedgen {

// Whether a backslash belongs to a folder's name, as on POSIX, or separates
// folders; the system's own style is platform.h's nativePathStyle.
enum class PathStyle { posix, windows };

// `path` taken from the folder `base` (an absolute POSIX path) as the shell's
// `cd` takes it: an absolute path stands alone, "." and empty names go, ".."
// takes away the name before it, and no link is followed. The result is
// absolute, with no separator at its end but for the root "/".
std::string resolvedPath(std::string_view base, std::string_view path);

}  // namespace embedgen
