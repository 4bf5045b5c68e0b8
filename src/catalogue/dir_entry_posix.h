#pragma once

#include <string_view>

#include "catalogue/dir_reader.h"

// What the POSIX readers share: they differ in how they list, not in how
// they look at an entry of the folder open as `folder`.
namespace embedgen {

// `type` is the listing's d_type for the entry.
EntryInfo entryInfoAt(int folder, const char* name, unsigned char type);

bool ownFolderAt(int folder, const char* name, unsigned char type);

int fileStartsWithAt(int folder, const char* name, std::string_view bytes, bool& starts);

bool folderRemovedAt(int folder);

}  // namespace embedgen
