#pragma once

#include <string>
#include <string_view>

// What the Windows files share about names, which the system keeps in UTF-16
// and the trace, the messages and the class file take in UTF-8.
namespace embedgen {

// The text in UTF-8, a lone surrogate half (NTFS keeps one in a name, but no
// UTF-8 spells it) as the three bytes UTF-8 would give it were it a
// character, as WTF-8 does: a path holding one opens no folder, and
// pathRefusal finds it there and names it.
std::string utf8Of(std::wstring_view wide);

// Whether `path`, whose last name holds U+FFFD, leads to an entry spelt so.
// The system puts U+FFFD for what it could not spell, as Wine does for the
// bytes of a Linux name that are no UTF-8; a class that names such a file with
// U+FFFD names a file that does not exist.
bool lastNameLeadsBack(const std::wstring& path);

}  // namespace embedgen
