#include "catalogue/dir_reader.h"

namespace embedgen {

// Pipes, sockets and devices have no place in a Windows folder listing.
EntryInfo entryInfo(DIR* dir, const dirent* entry) {
  return {entryIsFolder(dir, entry) ? EntryType::folder : EntryType::file};
}

// Windows removes no folder that a process works in.
bool folderRemoved(DIR*) { return false; }

}  // namespace embedgen
