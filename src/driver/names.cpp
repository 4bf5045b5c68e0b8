#include "driver/driver.h"

namespace embedgen {

PathSplit splitWorkDir(std::string workDir) {
  // The unsigned wrap-around is deliberate and gives the roots their names:
  // with a single separator (or none) `prev` equals `last`, the length wraps
  // and the parent runs to the end of the text ("/abc" -> "abc", "abc" -> "abc").
  constexpr const char* separators = "/\\";
  const std::size_t last = workDir.find_last_of(separators);
  const std::size_t prev = workDir.find_last_of(separators, last - 1);
  return {workDir.substr(prev + 1, last - prev - 1), workDir.substr(last + 1)};
}

namespace {

// Where the name before the last separator starts: one past the separator
// before it, or npos when there is none (a root, or a folder directly below one).
std::size_t parentStart(const std::string& path, const char* separators) {
  const std::size_t last = path.find_last_of(separators);
  if (last == std::string::npos || last == 0) return std::string::npos;
  const std::size_t prev = path.find_last_of(separators, last - 1);
  return prev == std::string::npos || last - prev < 2 ? std::string::npos : prev + 1;
}

}  // namespace

std::optional<Failure> splitProblem(const std::string& workDir, PathStyle style) {
  const std::string what = "working directory " + quoted(workDir);
  if (style == PathStyle::posix) {
    const std::size_t parent = parentStart(workDir, "/");
    if (workDir.find('\\', parent == std::string::npos ? 0 : parent) != std::string::npos) {
      return Failure{what,
                     "a backslash in the folder's or its parent's name would split the name into folders "
                     "that do not exist: rename the folder"};
    }
  }
  if (parentStart(workDir, "/\\") == std::string::npos) {
    return Failure{what,
                   "the class goes into the parent folder, and a root or a folder directly below one has "
                   "no parent folder that can name its package: move the assets into a folder below "
                   "another one, such as src/<folder>"};
  }
  return std::nullopt;
}

std::string classNameOf(std::string dirName) {
  if (!dirName.empty() && dirName[0] >= 'a' && dirName[0] <= 'z') {
    dirName[0] = static_cast<char>(dirName[0] - 'a' + 'A');
  }
  return "x" + dirName;
}

std::string outputPathOf(std::string className) { return "../" + className + ".as"; }

}  // namespace embedgen
