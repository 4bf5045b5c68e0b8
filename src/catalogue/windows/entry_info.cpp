#include <windows.h>

#include <cerrno>
#include <cstring>

#include "catalogue/windows/dirent.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_names.h"

namespace embedgen {

namespace {

EntryType typeOf(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::folder : EntryType::file;
}

// A symbolic link or a junction is what it leads to, as on POSIX: the listing
// shows only the link, a folder's attribute on it or not whatever the target.
EntryInfo followedLink(const DIR* dir) {
  const HANDLE target =
      CreateFileW(entryPath(dir).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A loop of links leads nowhere either.
    if (error == ERROR_CANT_RESOLVE_FILENAME || errnoOf(error) == ENOENT) return {EntryType::linkToNothing};
    return {EntryType::unreachable, errnoOf(error)};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(target, &info) != 0;
  const int error = known ? 0 : errnoOf(GetLastError());
  CloseHandle(target);
  if (!known) return {EntryType::unreachable, error};
  return {typeOf(info.dwFileAttributes)};
}

// Whether the class can name the entry by d_name. Only names holding U+FFFD
// are looked up again, so that the listing costs what it did.
bool nameHandedOver(const DIR* dir, const dirent* entry) {
  if (entry->writtenOut) return false;
  return std::strstr(entry->d_name, "\xEF\xBF\xBD") == nullptr || lastNameLeadsBack(entryPath(dir));
}

}  // namespace

// Pipes, sockets and devices have no place in a Windows folder listing. A
// file whose name UTF-8 does not carry over exactly would be embedded by a
// name that leads nowhere: no UTF-8 name reaches it (EILSEQ).
EntryInfo entryInfo(DIR* dir, const dirent* entry) {
  const DWORD attributes = entryAttributes(dir);
  const EntryInfo info =
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? followedLink(dir) : EntryInfo{typeOf(attributes)};
  if (info.type != EntryType::folder && !nameHandedOver(dir, entry)) return {EntryType::unreachable, EILSEQ};
  return info;
}

}  // namespace embedgen
