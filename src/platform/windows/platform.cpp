#include <direct.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_names.h"

namespace embedgen {

namespace {

// The user's output code page while the run has the console in UTF-8; 0 otherwise.
std::atomic<unsigned> savedConsoleCodePage{0};

// Ctrl-C, Ctrl-Break or a closed window end the process without a return
// through main: give the code page back, and let endOnConsoleEvent end it.
BOOL WINAPI restoreOnConsoleEvent(DWORD) {
  restoreConsole();
  return FALSE;
}

// Installed before any other handler, this one runs after them all (newest
// run first: the writer's removes its temporary file) and ends the process
// as interrupted, with the status Windows' own handler ends a console program
// with; Wine's ends it with 0, a success to a build. Terminated rather than
// exited: the main thread may be stopped in the C library holding a stream's
// lock (a trace written to a pipe nobody reads), and the library's clean-up
// at exit would wait for that lock for ever.
BOOL WINAPI endOnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

bool isConsole(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool isOpen(std::FILE* stream) {
  const int fd = _fileno(stream);
  return fd >= 0 && _get_osfhandle(fd) >= 0;
}

// A file's identity, or false where it cannot be had (a console, a pipe).
bool fileIdOf(HANDLE handle, FILE_ID_INFO& id) {
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
         GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0;
}

// The last component of `path` as the folder holding it spells it: in the case
// it was created with, and long for an 8.3 name. FindFirstFileW looks at the
// entry itself, so that a link, a junction, `subst` or a mapped drive keeps
// its own name; empty when the entry cannot be looked up.
std::wstring storedName(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  FindClose(search);
  return found.cFileName;
}

// The working directory keeps the case typed in `cd`: `cd WORLD\forest` would
// name the package WORLD for the folder world, and `cd FOREST` would write
// xFOREST.as beside xForest.as. Under a source root every folder on the way
// names a part of the package, and a folder typed in two cases is one folder:
// every name is spelt as stored.
void spellAsStored(std::wstring& path) {
  std::size_t end = path.size();
  while (end > 0) {
    const std::size_t separator = path.find_last_of(L"\\/", end - 1);
    if (separator == std::wstring::npos) return;  // a drive, which names nothing
    const std::wstring name = path.substr(separator + 1, end - separator - 1);
    if (!name.empty() && name.find_first_of(L"*?") == std::wstring::npos) {
      const std::wstring stored = storedName(path.substr(0, end));
      if (!stored.empty()) path.replace(separator + 1, name.size(), stored);
    }
    end = separator;
  }
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  const int trailing = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  constexpr char32_t lead[] = {0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(lead[trailing] | c >> (6 * trailing));
  for (int shift = 6 * (trailing - 1); shift >= 0; shift -= 6) {
    out += static_cast<char>(0x80 | (c >> shift & 0x3F));
  }
}

bool isHighHalf(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLowHalf(char32_t c) { return c >= 0xDC00 && c < 0xE000; }

// The text with each lone surrogate half, as utf8Of spells it, written out as
// \uXXXX: the path as a user can find it again.
std::string withLoneHalvesWritten(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = [text](std::size_t i) {
      return static_cast<unsigned>(static_cast<unsigned char>(text[i]));
    };
    if (byte(at) != 0xED || at + 2 >= text.size() || byte(at + 1) < 0xA0) {
      out += text[at];
      continue;
    }
    char unit[8];
    std::snprintf(unit, sizeof unit, "\\u%04X", 0xD000 | (byte(at + 1) & 0x3F) << 6 | (byte(at + 2) & 0x3F));
    out += unit;
    at += 2;
  }
  return out;
}

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

std::wstring wideOf(const std::string& utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
  wide.pop_back();  // the NUL
  return wide;
}

// Each name that holds U+FFFD is asked about on its own: the Linux path around
// it (the folder a Wine drive stands for) is not its to answer for.
bool leadsBack(const std::string& path) {
  if (path.find(replacementCharacter) == std::string::npos) return true;
  const std::wstring wide = wideOf(path);
  for (std::size_t end = wide.find(L'\xFFFD'); end != std::wstring::npos; end = wide.find(L'\xFFFD', end)) {
    end = std::min(wide.find_first_of(L"\\/", end), wide.size());
    if (!lastNameLeadsBack(wide.substr(0, end))) return false;
  }
  return true;
}

// Wine's own call, which names a Windows path's Linux file; null elsewhere.
using UnixNameOf = char* (*)(const wchar_t*);

UnixNameOf wineUnixNameOf() {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<UnixNameOf>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "wine_get_unix_file_name")));
}

// A separator at the end names no folder of its own, but the root's does (C:\ is the root).
void dropTrailingSeparators(std::wstring& path) {
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/') && path[path.size() - 2] != L':') {
    path.pop_back();
  }
}

}  // namespace

std::string utf8Of(std::wstring_view wide) {
  std::string out;
  for (std::size_t at = 0; at < wide.size(); ++at) {
    char32_t c = wide[at];
    if (isHighHalf(c) && at + 1 < wide.size() && isLowHalf(wide[at + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++at] - 0xDC00);
    }
    appendUtf8(out, c);
  }
  return out;
}

// Wine finds a Linux name that is no UTF-8 under its U+FFFD spelling too, as
// it looks names up regardless of case: only its own call tells the name the
// file has. Other errors than a missing entry say that one is there.
bool lastNameLeadsBack(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return errnoOf(GetLastError()) != ENOENT;
  static const UnixNameOf unixNameOf = wineUnixNameOf();
  if (unixNameOf == nullptr) return true;
  char* unixName = unixNameOf(path.c_str());
  if (unixName == nullptr) return false;
  const char* slash = std::strrchr(unixName, '/');
  const char* name = slash != nullptr ? slash + 1 : unixName;
  const bool utf8 = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0) != 0;
  HeapFree(GetProcessHeap(), 0, unixName);
  return utf8;
}

// Every folder on the path as the file system spells it (see spellAsStored).
// Spelled in UTF-8 whatever the code page (see utf8Of): the same bytes as the
// code page's where that is UTF-8 or the path is ASCII, and the true name, not
// '?', for the refusal that any other path meets in a legacy code page.
std::optional<std::string> currentWorkDir() {
  std::vector<wchar_t> buffer(256);  // grows until the whole path fits
  while (_wgetcwd(buffer.data(), static_cast<int>(buffer.size())) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  std::wstring wide(buffer.data());
  spellAsStored(wide);
  return utf8Of(wide);
}

std::optional<std::string> shellWorkDir() { return currentWorkDir(); }

// GetFullPathNameW resolves as cmd's `cd` does: from the working directory of
// the drive named, "..", "." and either separator taken by their text.
std::optional<std::string> fullPathOf(const std::string& argument, const std::string&) {
  const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, argument.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
  if (length == 0 ||
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, argument.c_str(), -1, wide.data(), length) == 0) {
    errno = EILSEQ;
    return std::nullopt;
  }
  std::vector<wchar_t> full(MAX_PATH);
  for (;;) {
    const DWORD needed =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (needed == 0) {
      errno = ENOENT;
      return std::nullopt;
    }
    if (needed < full.size()) break;
    full.resize(needed);
  }
  std::wstring path(full.data());
  dropTrailingSeparators(path);
  spellAsStored(path);
  return utf8Of(path);
}

std::optional<std::string> fileIdOf(const std::string& path) {
  // Backup semantics open a folder as well as a file.
  const HANDLE file =
      CreateFileW(wideOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return std::nullopt;
  const DWORD parts[] = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return std::string(reinterpret_cast<const char*>(parts), sizeof parts);
}

// The system's full paths reach every folder that a working directory can.
bool pathTooLongForOneCall(const std::string&) { return false; }

int enterFolder(const std::string&) { return ENOSYS; }

int leaveFolder() { return 0; }

std::optional<Failure> pathRefusal(const std::string& what, const std::string& path) {
  const std::string written = withLoneHalvesWritten(path);
  if (written != path) {
    return Failure{what + " " + quoted(written),
                   "its path holds half of a UTF-16 surrogate pair without the other half, written \\uXXXX "
                   "here, which no UTF-8 spells: rename the folder that holds it"};
  }
  if (!leadsBack(path)) {
    return Failure{
        what + " " + quoted(path),
        "the system shows a name on its path with U+FFFD for what it could not spell, as the bytes "
        "of a Linux name that are no UTF-8, and no folder is named so: rename it in UTF-8"};
  }
  return std::nullopt;
}

bool openStandardStreams() {
  const bool outputOpen = isOpen(stdout);
  if (!isOpen(stdin)) (void)std::freopen("NUL", "r", stdin);
  if (!outputOpen) (void)std::freopen("NUL", "w", stdout);
  if (!isOpen(stderr)) (void)std::freopen("NUL", "w", stderr);
  return outputOpen;
}

// Windows has no such signal: a write past a limit fails.
void failWritesPastSizeLimit() {}

bool isStandardOutput(const std::string& path) {
  // The C runtime hands a descriptor's handle over as an integer.
  const auto outputHandle =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));  // NOLINT(performance-no-int-to-ptr)
  FILE_ID_INFO output{};
  if (!fileIdOf(outputHandle, output)) return false;
  const HANDLE file =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  FILE_ID_INFO id{};
  const bool known = fileIdOf(file, id);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  // Wine names no volume for a handle inherited from a Linux shell.
  const bool sameVolume =
      id.VolumeSerialNumber == output.VolumeSerialNumber || output.VolumeSerialNumber == 0;
  return known && sameVolume && std::memcmp(&id.FileId, &output.FileId, sizeof id.FileId) == 0;
}

const PathStyle nativePathStyle = PathStyle::windows;

unsigned narrowCodePage() { return GetACP(); }

void endOnInterruption() {
  static const bool installed = SetConsoleCtrlHandler(endOnConsoleEvent, TRUE) != 0;
  static_cast<void>(installed);
}

void useUtf8Console() {
  // The console's code page belongs to the console, not to one stream: errors
  // on standard error name files too.
  if (!isConsole(STD_OUTPUT_HANDLE) && !isConsole(STD_ERROR_HANDLE)) return;
  const UINT userCodePage = GetConsoleOutputCP();
  if (userCodePage == 0 || userCodePage == CP_UTF8) return;
  static const bool handlerInstalled = SetConsoleCtrlHandler(restoreOnConsoleEvent, TRUE) != 0;
  if (!handlerInstalled) return;  // the code page could not be given back on every way out
  savedConsoleCodePage.store(userCodePage);
  if (SetConsoleOutputCP(CP_UTF8) == 0) savedConsoleCodePage.store(0);
}

void restoreConsole() {
  // The exchange hands the code page to one caller only, should the control
  // handler's thread and the main thread both arrive here.
  const unsigned userCodePage = savedConsoleCodePage.exchange(0);
  if (userCodePage != 0) SetConsoleOutputCP(userCodePage);
}

}  // namespace embedgen
