#pragma once

// The scan lists folders through opendir, readdir and closedir on every
// platform; Windows has no such interface, so we bring our own there.
#ifdef _WIN32
#include "catalogue/windows/dirent.h"
#else
#include <dirent.h>
#endif

#include <string_view>

namespace embedgen {

#ifndef _WIN32
using ::closedir;
using ::DIR;
using ::dirent;
using ::opendir;
using ::readdir;
#endif

// What an entry is once links are followed. Only files can be embedded;
// folders are left out, whatever their names end in; the rest is refused.
enum class EntryType { file, folder, namedPipe, socket, device, linkToNothing, unreachable };

struct EntryInfo {
  EntryType type = EntryType::file;
  int error = 0;  // why an unreachable entry could not be looked at
};

EntryInfo entryInfo(DIR* dir, const dirent* entry);

// Whether the entry, which entryInfo found to be a file, starts with these
// bytes (`starts`); 0, or the errno value of a file that cannot be read.
// Opened without waiting, should it have become a named pipe since.
int fileStartsWith(DIR* dir, const dirent* entry, std::string_view bytes, bool& starts);

// True when the folder being listed has been removed: it then lists nothing,
// which must not pass for a folder without assets.
bool folderRemoved(DIR* dir);

}  // namespace embedgen
