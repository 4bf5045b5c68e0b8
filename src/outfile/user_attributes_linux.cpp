#include <sys/xattr.h>

#include <string_view>
#include <vector>

#include "outfile/file_ops.h"

namespace embedgen {

bool carriesUserAttributes(const std::string& path) {
  const ssize_t size = llistxattr(path.c_str(), nullptr, 0);
  if (size <= 0) return false;
  std::vector<char> names(static_cast<std::size_t>(size));
  const ssize_t got = llistxattr(path.c_str(), names.data(), names.size());
  if (got <= 0) return size > 0;  // the list grew meanwhile: it holds something
  // A list of names, each ending in a NUL.
  for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
    const std::string_view name(names.data() + at);
    if (name.starts_with("user.") || name == "system.posix_acl_access") return true;
    at += name.size() + 1;
  }
  return false;
}

}  // namespace embedgen
