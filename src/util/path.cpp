#include "util/path.h"

#include <vector>

namespace embedgen {

namespace {

void takeNames(std::vector<std::string_view>& names, std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

std::string resolvedPath(std::string_view base, std::string_view path) {
  std::vector<std::string_view> names;
  if (path.empty() || path.front() != '/') takeNames(names, base);
  takeNames(names, path);
  std::string resolved;
  for (std::string_view name : names) resolved.append("/").append(name);
  return resolved.empty() ? "/" : resolved;
}

}  // namespace embedgen
