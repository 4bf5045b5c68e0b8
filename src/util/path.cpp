/*
 * Works on paths as text, without looking at the file system. namesOf splits a path into its names
 * at the separators of a style, and takeNames, resolvedPath and relativePath build on it.
 * resolvedPath folds '.' and '..' against a base into an absolute POSIX path, while relativePath
 * climbs from one path to another past their shared leading names. parentOf, lastNameOf,
 * parentStart and splitWorkDir cut at the last separators. folderOf, nameOf and splitWorkDir take
 * both slashes as separators whatever the platform.
 */
#include "util/path.h"

namespace embedgen {

namespace {

// A ".." drops the last name kept; with none left it is dropped itself, so "/a/../../b" keeps only
// "b" and never climbs above the root.
void takeNames(std::vector<std::string_view>& names, std::string_view path) {
  for (std::string_view name : namesOf(path, PathStyle::posix)) {
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (name != ".") {
      names.push_back(name);
    }
  }
}

}  // namespace

const char* separatorsOf(PathStyle style) { return style == PathStyle::windows ? "/\\" : "/"; }

std::string resolvedPath(std::string_view base, std::string_view path) {
  std::vector<std::string_view> names;
  // A path not starting with '/' is taken below base: base "/x" with path "y/.." gives the names
  // [x], so "/x".
  if (path.empty() || path.front() != '/') takeNames(names, base);
  takeNames(names, path);
  std::string resolved;
  for (std::string_view name : names) resolved.append("/").append(name);
  // With no names left, as for base "/" and path "..", the result is the root "/".
  return resolved.empty() ? "/" : resolved;
}

bool isAbsolutePath(std::string_view path, PathStyle style) {
  if (path.empty()) return false;
  if (style == PathStyle::posix) return path.front() == '/';
  // Either slash at the start counts as absolute, and so does any path whose second character is
  // ':', as in "C:x".
  return path.front() == '/' || path.front() == '\\' || (path.size() >= 2 && path[1] == ':');
}

std::string relativePath(std::string_view base, std::string_view path, PathStyle style) {
  const std::vector<std::string_view> from = namesOf(base, style);
  const std::vector<std::string_view> to = namesOf(path, style);
  // Counts the leading names both paths share: base "/a/b" and path "/a/c/d" share 1, giving
  // "../c/d".
  std::size_t shared = 0;
  while (shared < from.size() && shared < to.size() && from[shared] == to[shared]) ++shared;
  // A drive or a share is the first name of a Windows path: none in common, no way between.
  if (style == PathStyle::windows && shared == 0) return {};
  const std::string separator(1, style == PathStyle::windows ? '\\' : '/');
  std::string relative;
  const auto add = [&](std::string_view name) {
    relative.append(relative.empty() ? "" : separator).append(name);
  };
  for (std::size_t i = shared; i < from.size(); ++i) add("..");
  for (std::size_t i = shared; i < to.size(); ++i) add(to[i]);
  // Equal paths share every name and give ".".
  return relative.empty() ? "." : relative;
}

std::vector<std::string_view> namesOf(std::string_view path, PathStyle style) {
  const char* separators = separatorsOf(style);
  std::vector<std::string_view> names;
  while (!path.empty()) {
    const std::size_t separator = path.find_first_of(separators);
    // A separator at 0 marks an empty name, which is skipped, so "//a" and "a/" both give just
    // "a".
    if (separator != 0) names.push_back(path.substr(0, separator));
    if (separator == std::string_view::npos) break;
    path.remove_prefix(separator + 1);
  }
  return names;
}

std::string parentOf(std::string_view path, PathStyle style) {
  const std::size_t last = path.find_last_of(separatorsOf(style));
  // With no separator the parent is empty, and "/a" gives an empty parent too.
  return std::string(last == std::string_view::npos ? std::string_view() : path.substr(0, last));
}

std::string lastNameOf(std::string_view path, PathStyle style) {
  // With no separator, npos + 1 wraps to 0 and the whole path is the name.
  return std::string(path.substr(path.find_last_of(separatorsOf(style)) + 1));
}

std::string folderOf(std::string_view path) {
  std::string folder = parentOf(path, PathStyle::windows);
  // A bare name gets "." as its folder, while "/a", whose parent text is also empty, keeps the
  // empty folder.
  return folder.empty() && path.find_first_of(separatorsOf(PathStyle::windows)) == std::string_view::npos
             ? "."
             : folder;
}

std::string nameOf(std::string_view path) { return lastNameOf(path, PathStyle::windows); }

std::size_t parentStart(std::string_view path, PathStyle style) {
  const char* separators = separatorsOf(style);
  const std::size_t last = path.find_last_of(separators);
  if (last == std::string_view::npos || last == 0) return std::string_view::npos;
  const std::size_t prev = path.find_last_of(separators, last - 1);
  // Gives where the name before the last starts, 1 for "/a/b". It is npos when that name is empty
  // ("//b") or has no separator before it ("a/b"), or when the only separator is at 0 ("/b").
  return prev == std::string_view::npos || last - prev < 2 ? std::string_view::npos : prev + 1;
}

PathSplit splitWorkDir(std::string_view workDir) {
  // The unsigned wrap-around is deliberate and gives the roots their names:
  // with a single separator (or none) `prev` equals `last`, the length wraps
  // and the parent runs to the end of the text ("/abc" -> "abc", "abc" -> "abc").
  const char* separators = separatorsOf(PathStyle::windows);
  const std::size_t last = workDir.find_last_of(separators);
  const std::size_t prev = workDir.find_last_of(separators, last - 1);
  // "C:\p\q" gives last 4 and prev 2, so parent "p" and folder "q".
  return {std::string(workDir.substr(prev + 1, last - prev - 1)), std::string(workDir.substr(last + 1))};
}

}  // namespace embedgen
