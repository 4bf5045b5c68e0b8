#include <sys/acl.h>
#include <sys/types.h>

#include <string_view>
#include <vector>

#include "outfile/file_ops.h"

#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#else
// The cross build's subset of the SDK lacks the header; libSystem has the call.
// Declared as macOS's <sys/xattr.h> declares it.
extern "C" ssize_t listxattr(const char* path, char* names, size_t size, int options);
#define XATTR_NOFOLLOW 0x0001
#endif

namespace embedgen {

namespace {

// An ACL set with `chmod +a` lives beside the attributes, not among them. A new
// file gets only the entries its folder passes on, so any entry counts.
bool carriesAcl(const std::string& path) {
  acl_t acl = acl_get_link_np(path.c_str(), ACL_TYPE_EXTENDED);
  if (acl == nullptr) return false;
  acl_entry_t entry = nullptr;
  const bool any = acl_get_entry(acl, ACL_FIRST_ENTRY, &entry) == 0;
  acl_free(acl);
  return any;
}

}  // namespace

// macOS names a user's attributes freely and keeps its own under com.apple.
// (quarantine, Finder information), which a new file gets again by itself
// where it matters.
bool carriesUserAttributes(const std::string& path) {
  if (carriesAcl(path)) return true;
  const ssize_t size = listxattr(path.c_str(), nullptr, 0, XATTR_NOFOLLOW);
  if (size <= 0) return false;
  std::vector<char> names(static_cast<std::size_t>(size));
  const ssize_t got = listxattr(path.c_str(), names.data(), names.size(), XATTR_NOFOLLOW);
  if (got <= 0) return size > 0;
  for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
    const std::string_view name(names.data() + at);
    if (!name.starts_with("com.apple.")) return true;
    at += name.size() + 1;
  }
  return false;
}

}  // namespace embedgen
