#include <algorithm>
#include <string_view>
#include <vector>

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

// Reads a JSON string whose opening quote is at `at`; moves `at` past its end.
std::string jsonString(std::string_view text, std::size_t& at) {
  std::string value;
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] == '\\' && at + 1 < text.size()) ++at;
    value += text[at];
  }
  ++at;
  return value;
}

bool isJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string> sourcePathsIn(std::string_view asconfig) {
  std::vector<std::string> paths;
  const std::size_t key = asconfig.find("\"source-path\"");
  if (key == std::string_view::npos) return paths;
  std::size_t at = key + 13;
  while (at < asconfig.size() && (isJsonBlank(asconfig[at]) || asconfig[at] == ':')) ++at;
  if (at >= asconfig.size() || asconfig[at] != '[') return paths;
  for (++at; at < asconfig.size() && asconfig[at] != ']';) {
    if (asconfig[at] == '"') {
      paths.push_back(jsonString(asconfig, at));
    } else {
      ++at;
    }
  }
  return paths;
}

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
      for (const std::string& path : sourcePathsIn(config)) {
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
