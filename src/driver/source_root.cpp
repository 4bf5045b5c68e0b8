#include <algorithm>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/driver.h"
#include "outfile/outfile.h"
#include "platform/platform.h"
#include "util/ascii.h"
#include "util/path.h"

namespace embedgen {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return nativePathStyle == PathStyle::windows ? equalIgnoringAsciiCase(a, b) : a == b;
}

// `path` taken from the folder `base` by its names alone, as the compiler
// takes a source-path from the folder of its asconfig.json.
std::string joined(const std::string& base, const std::string& path) {
  const PathStyle style = nativePathStyle;
  if (style == PathStyle::posix) return resolvedPath(base, path);
  const bool absolute = isAbsolutePath(path, style);
  // A path from the root, as "\game\src", lies on the drive or share of `base`.
  const bool fromRoot = absolute && path.find(':') == std::string::npos &&
                        !(path.size() >= 2 && (path[1] == '/' || path[1] == '\\'));
  std::vector<std::string_view> names = namesOf(absolute && !fromRoot ? path : base, style);
  const std::string prefix = names.empty() || names.front().find(':') == std::string_view::npos ? "\\\\" : "";
  if (fromRoot) names.resize(std::min<std::size_t>(names.size(), prefix.empty() ? 1 : 2));
  if (absolute == fromRoot) {
    for (std::string_view name : namesOf(path, style)) names.push_back(name);
  }
  std::vector<std::string_view> kept;
  for (std::string_view name : names) {
    if (name == "..") {
      if (kept.size() > 1) kept.pop_back();
    } else if (name != ".") {
      kept.push_back(name);
    }
  }
  std::string result = prefix;
  for (std::size_t i = 0; i < kept.size(); ++i) result.append(i == 0 ? "" : "\\").append(kept[i]);
  return result;
}

}  // namespace

SourcePaths sourcePathsIn(std::string_view asconfig) {
  // As asconfigc reads it: JSON with comments.
  const nlohmann::json settings = nlohmann::json::parse(asconfig, nullptr, false, true);
  if (settings.is_discarded()) return {{}, "it is not JSON: a comma or quote may be missing or extra"};
  if (!settings.is_object()) return {{}, "it holds no object of settings"};
  const auto options = settings.find("compilerOptions");
  if (options == settings.end()) return {};
  if (!options->is_object()) return {{}, "its \"compilerOptions\" is not an object"};
  const auto paths = options->find("source-path");
  if (paths == options->end()) return {};
  const char* notList = "its \"source-path\" is not a list of folders";
  if (!paths->is_array()) return {{}, notList};
  SourcePaths found;
  for (const nlohmann::json& path : *paths) {
    if (!path.is_string()) return {{}, notList};
    found.paths.push_back(path.get<std::string>());
  }
  return found;
}

std::string sourcePathFrom(const std::string& base, const std::string& path) { return joined(base, path); }

std::optional<std::string> likelySourceRoot(const std::string& folder) {
  const PathStyle style = nativePathStyle;
  const char* separator = style == PathStyle::windows ? "\\" : "/";
  const auto holds = [&](const std::string& dir, const char* name) {
    return fileIdOf(dir + separator + name).has_value();
  };
  std::optional<std::string> nearestSrc;
  for (std::string dir = parentOf(folder, style); !namesOf(dir, style).empty(); dir = parentOf(dir, style)) {
    std::string config;
    // Far more than any project's settings take.
    constexpr std::size_t configLimit = std::size_t{1} << 20;
    if (readWholeFile(dir + separator + "asconfig.json", config, configLimit) == 0) {
      std::optional<std::string> deepest;
      for (const std::string& path : sourcePathsIn(config).paths) {
        const std::string root = joined(dir, path);
        const std::vector<std::string_view> rootNames = namesOf(root, style);
        const std::vector<std::string_view> folderNames = namesOf(folder, style);
        if (rootNames.size() + 2 > folderNames.size()) continue;
        bool below = true;
        for (std::size_t i = 0; i < rootNames.size() && below; ++i)
          below = sameName(rootNames[i], folderNames[i]);
        if (below && (!deepest || deepest->size() < root.size())) deepest = root;
      }
      // The nearest settings speak for the project.
      return deepest ? deepest : nearestSrc;
    }
    if (!nearestSrc && sameName(lastNameOf(dir, style), "src")) nearestSrc = dir;
    // A project's root ends the search: a src above it (~/src holding the
    // checkouts) belongs to no project of the folder's.
    if (holds(dir, ".git") || holds(dir, "src")) break;
  }
  return nearestSrc;
}

}  // namespace embedgen
