#pragma once

#include <string>
#include <string_view>

#include "catalogue/dir_reader.h"

// opendir, readdir and closedir over the find-file functions, for the one
// platform that lacks them. Names are handed over in the process's narrow
// code page, as the other narrow functions take them.
namespace embedgen {

// The names are POSIX's, which the scan uses on every platform.
struct dirent {  // NOLINT(readability-identifier-naming)
  // The entry last handed out, whole: the find data holds up to 259 UTF-16
  // units and each takes at most 3 bytes in UTF-8 (a surrogate pair takes 4
  // for two) or 6 written out (see writtenOut), and a NUL. A 100-character
  // CJK name is 300 bytes.
  char d_name[259 * 6 + 1];
  // Set when d_name writes a lone surrogate half out as \uXXXX, as no code
  // page spells one: the entry is listed, and found by that spelling, but no
  // class can name it (entryInfo refuses it). No name holds a backslash, so
  // the spelling is no other entry's name.
  bool writtenOut;
};

struct DIR;

// Null when the folder cannot be listed, with errno set.
DIR* opendir(const char* path);

// The next entry, or null at the end (errno set when the listing failed,
// EILSEQ for a name with a character that the code page cannot spell; lone
// surrogate halves are written out instead, see spellName).
// The entry is overwritten by the next call.
dirent* readdir(DIR* dir);

int closedir(DIR* dir);

// The attributes (FILE_ATTRIBUTE_*) that the listing gave the entry last
// handed out, and that entry's path as the wide functions take it.
unsigned long entryAttributes(const DIR* dir);
std::wstring entryPath(const DIR* dir);

// Spells a listed name in a code page into entry.d_name, whole or not at all:
// no character replaced by '?' or by a look-alike; lone surrogate halves are
// written out (see dirent::writtenOut). 0, or an errno.
int spellName(unsigned codePage, const wchar_t* name, dirent& entry);

// What the entry last handed out is, and whether it starts with these bytes:
// the listing's functions of the same names, for this one.
EntryInfo entryInfo(DIR* dir, const dirent* entry);
int fileStartsWith(DIR* dir, const dirent* entry, std::string_view bytes, bool& starts);

}  // namespace embedgen
