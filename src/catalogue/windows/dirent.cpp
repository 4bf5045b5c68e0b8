#include <windows.h>

#include <cerrno>
#include <new>
#include <string>

#include "catalogue/windows/dirent.h"
#include "platform/windows/system_error.h"

namespace embedgen {

// Listing through the wide functions: the narrow ones fill a 260-byte name
// that a long name in UTF-8 overflows, and spell what the code page lacks as '?'.
struct DIR {
  dirent entry{};
  WIN32_FIND_DATAW findData{};
  std::wstring folder;  // the listed folder's path, ending in a separator where it names one
  int cached = 0;       // 1 while the entry found by opendir has not been handed out
  HANDLE search = INVALID_HANDLE_VALUE;
};

static_assert(sizeof(dirent::d_name) >= (sizeof(WIN32_FIND_DATAW::cFileName) / sizeof(wchar_t) - 1) * 6 + 1);

namespace {

// The pattern is built at the path's full length: cutting it would list
// another, shorter folder. Paths the find functions cannot take fail to open.
// 0, or an errno.
int patternOf(const char* path, std::wstring& pattern) {
  const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (length == 0) return errnoOf(GetLastError());
  pattern.resize(static_cast<std::size_t>(length));
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, pattern.data(), length) == 0) {
    return errnoOf(GetLastError());
  }
  pattern.pop_back();  // the NUL
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L':') pattern += L'\\';
  pattern += L'*';
  return 0;
}

bool isFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isHighHalf(wchar_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLowHalf(wchar_t c) { return c >= 0xDC00 && c < 0xE000; }

// The name with each half of a surrogate pair that lacks the other written out
// as \uXXXX, by which a user can find the entry.
std::wstring withLoneHalvesWritten(const wchar_t* name) {
  constexpr wchar_t hex[] = L"0123456789ABCDEF";
  std::wstring out;
  for (const wchar_t* c = name; *c != L'\0'; ++c) {
    if (isHighHalf(c[0]) && isLowHalf(c[1])) {
      out.append(c, 2);
      ++c;
    } else if (isHighHalf(*c) || isLowHalf(*c)) {
      out += L"\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(*c >> shift) & 0xF];
    } else {
      out += *c;
    }
  }
  return out;
}

int spellWhole(unsigned codePage, const wchar_t* name, dirent& entry) {
  // UTF-8 can spell every character; only a lone surrogate half fails. Legacy
  // code pages report what they lack rather than falling back to '?'.
  BOOL lacking = FALSE;
  const bool utf8 = codePage == CP_UTF8;
  const int length =
      WideCharToMultiByte(codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, name, -1,
                          entry.d_name, sizeof entry.d_name, nullptr, utf8 ? nullptr : &lacking);
  if (length == 0) {
    const DWORD error = GetLastError();
    entry.d_name[0] = '\0';
    return error == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : errnoOf(error);
  }
  if (lacking != FALSE) {
    entry.d_name[0] = '\0';
    return EILSEQ;
  }
  return 0;
}

}  // namespace

// A lone half fails every code page; only then is the name looked through.
int spellName(unsigned codePage, const wchar_t* name, dirent& entry) {
  entry.writtenOut = false;
  const int error = spellWhole(codePage, name, entry);
  if (error != EILSEQ) return error;
  const std::wstring written = withLoneHalvesWritten(name);
  if (written == name) return error;
  entry.writtenOut = true;
  return spellWhole(codePage, written.c_str(), entry);
}

DIR* opendir(const char* path) {
  DIR* dir = new (std::nothrow) DIR;
  if (dir == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  std::wstring pattern;
  int error = patternOf(path, pattern);
  if (error == 0) {
    dir->folder = pattern.substr(0, pattern.size() - 1);  // without the '*'
    // No 8.3 names, which nothing here reads, and the entries fetched in
    // large batches rather than a few at a time: the listing's share of the
    // 200,000-entry rows of docs/benchmarks.md.
    dir->search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &dir->findData, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    const DWORD reason = dir->search == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    // A drive's root lists no dots: an empty one gives the find nothing to
    // return, which is an empty listing, not a missing folder.
    if (reason == ERROR_FILE_NOT_FOUND && isFolder(dir->folder)) return dir;
    if (reason != ERROR_SUCCESS) error = errnoOf(reason);
  }
  if (error != 0) {
    delete dir;
    errno = error;
    return nullptr;
  }
  dir->cached = 1;
  return dir;
}

dirent* readdir(DIR* dir) {
  if (dir->search == INVALID_HANDLE_VALUE) return nullptr;
  int error = 0;
  if (dir->cached != 0) {
    dir->cached = 0;
  } else if (FindNextFileW(dir->search, &dir->findData) == 0) {
    const DWORD reason = GetLastError();
    if (reason != ERROR_NO_MORE_FILES) error = errnoOf(reason);
    FindClose(dir->search);
    dir->search = INVALID_HANDLE_VALUE;
    if (error != 0) errno = error;
    return nullptr;
  }
  error = spellName(GetACP(), dir->findData.cFileName, dir->entry);
  if (error != 0) {
    // A name that the code page cannot spell ends the listing: it must not pass for complete.
    FindClose(dir->search);
    dir->search = INVALID_HANDLE_VALUE;
    errno = error;
    return nullptr;
  }
  return &dir->entry;
}

int closedir(DIR* dir) {
  if (dir->search != INVALID_HANDLE_VALUE) FindClose(dir->search);
  delete dir;
  return 0;
}

// The find data describes the entry last handed out.
unsigned long entryAttributes(const DIR* dir) { return dir->findData.dwFileAttributes; }

std::wstring entryPath(const DIR* dir) { return dir->folder + dir->findData.cFileName; }

}  // namespace embedgen
