#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "outfile/file_ops.h"
#include "platform/windows/system_error.h"

namespace embedgen {

namespace {

// Read by the console control handler, which runs on a thread of its own: the
// path is written before `armed` is set, and the atomics order the two.
char armedPath[MAX_PATH + 1];
std::atomic<bool> armed{false};
std::atomic<bool> held{false};
std::atomic<bool> ending{false};  // set by the handler before it waits for a rewrite

// Ctrl-C, Ctrl-Break and a closed console window: remove the temporary file,
// then let the handlers installed before this one end the process (see
// endOnInterruption).
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  ending.store(true);
  while (held.load()) Sleep(10);  // a file rewritten in place is finished first
  if (armed.load()) DeleteFileA(armedPath);
  return FALSE;
}

// A way out that skips the caller's own removal (exit from anywhere) leaves
// no temporary file either.
extern "C" void removeAtExit() {
  if (armed.load()) DeleteFileA(armedPath);
}

void installHandler() {
  static bool installed = false;
  if (installed) return;
  installed = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
  static const bool atExit = std::atexit(removeAtExit) == 0;
  static_cast<void>(atExit);
}

// A short name that differs between runs and between tries. Hex digits end
// in no asset extension, so a run in this folder at the same time ignores it.
std::string temporaryName(const std::string& folder, unsigned attempt) {
  const unsigned long long seed =
      GetTickCount64() * 1000003ULL + GetCurrentProcessId() * 7919ULL + attempt * 104729ULL;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%06llx", seed & 0xffffffULL);
  // A path of the \\?\ form is taken as it stands: only '\' separates there.
  return folder + "\\.embedgen-" + suffix;
}

int lastError() { return errnoOf(GetLastError()); }

}  // namespace

std::string_view fileBytes(std::string_view text, std::string& scratch) {
  scratch.clear();
  for (char c : text) {
    if (c == '\n') scratch += '\r';
    scratch += c;
  }
  return scratch;
}

FileState fileState(const std::string& path) {
  FileState state;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return state;
  state.regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  state.readOnly = state.regular && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return state;
}

// A file's own security descriptor and streams are not looked at here.
bool carriesUserAttributes(const std::string&) { return false; }

int createTemporary(const std::string& folder, std::string& temporaryPath, std::FILE*& file) {
  installHandler();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = temporaryName(folder, attempt);
    if (temporaryPath.size() >= sizeof armedPath) return ENAMETOOLONG;
    // The console handler waits while `held` is set: from before the file
    // exists until it knows its name. Once it has begun to end the process,
    // no file is made that it could miss.
    held.store(true);
    if (ending.load()) {
      held.store(false);
      return EINTR;
    }
    // Shared for deletion, so that the console handler can remove it while open.
    const HANDLE handle =
        CreateFileA(temporaryPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const int error = handle == INVALID_HANDLE_VALUE ? lastError() : 0;
    if (handle != INVALID_HANDLE_VALUE) {
      std::memcpy(armedPath, temporaryPath.c_str(), temporaryPath.size() + 1);
      armed.store(true);
    }
    held.store(false);
    if (error == EEXIST) continue;
    if (error != 0) return error;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    file = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (file != nullptr) return 0;
    const int notOpened = errno;
    if (fd < 0) CloseHandle(handle);
    if (fd >= 0) _close(fd);
    removeTemporary(temporaryPath);
    return notOpened;
  }
  return EEXIST;
}

// What a user sets on a file with `attrib` or its properties: a new file would
// be shown and indexed again. Read-only never gets here (such a file is refused).
int takeSettings(std::FILE* temporary, const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  const DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & notAFile) != 0) return 0;
  const DWORD kept =
      attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (kept == 0) return 0;
  FILE_BASIC_INFO info{};  // times left at 0: unchanged
  // Archive as on any file just written, so that backups take the new text.
  info.FileAttributes = kept | FILE_ATTRIBUTE_ARCHIVE;
  // The C runtime hands its handles out as integers.
  const auto handle =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(temporary)));  // NOLINT(performance-no-int-to-ptr)
  if (SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) == 0) return lastError();
  return 0;
}

// Windows' file systems hold one file per name in any case: the find
// functions say how it is stored.
CaseSpellings caseSpellings(const std::string& folder, const std::string& name) {
  CaseSpellings spellings;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "\\" + name).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return spellings;
  FindClose(search);
  if (name != found.cFileName) spellings.stored = found.cFileName;
  return spellings;
}

// Each name is looked up on its own: nothing is kept.
void nameRenamed(const std::string&, const std::string&, const std::string&) {}

// Another program may hold the file for a moment (a virus scanner or the
// indexer reading the class just written, an editor reloading it): the
// replace is tried again for up to a second, as git for Windows does, before
// it is reported. A plain rename refuses to replace an existing file here.
int replaceFile(const std::string& temporaryPath, const std::string& to) {
  constexpr DWORD pauses[] = {0, 1, 10, 20, 40, 80, 160, 320, 369};  // milliseconds, a second in all
  DWORD error = 0;
  for (std::size_t attempt = 0;; ++attempt) {
    if (MoveFileExA(temporaryPath.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
      armed.store(false);
      return 0;
    }
    error = GetLastError();
    if (!heldByAnotherProgram(error) || attempt == std::size(pauses)) break;
    Sleep(pauses[attempt]);
  }
  return errnoOf(error);
}

void markWritten(const std::string& path) {
  const HANDLE file =
      CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  SetFileTime(file, nullptr, nullptr, &now);
  CloseHandle(file);
}

void removeTemporary(const std::string& temporaryPath) {
  DeleteFileA(temporaryPath.c_str());
  armed.store(false);
}

int openForRewrite(const std::string& path, int& fd) {
  fd = _open(path.c_str(), _O_WRONLY | _O_BINARY);
  return fd < 0 ? errno : 0;
}

int writeAt(int fd, std::string_view bytes, std::size_t& done) {
  if (_lseeki64(fd, static_cast<long long>(done), SEEK_SET) < 0) return errno;
  // The system's own call, not _write: the C library says -1, and "Invalid
  // argument", for a write that a full disk cut short, and the count of the
  // bytes written, which putting the earlier text back needs, is lost.
  const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
  while (done < bytes.size()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) != 0;
    const int error = ok ? EIO : errnoOf(GetLastError());
    done += written;
    if (!ok || written == 0) return error;
  }
  return 0;
}

int cutTo(int fd, std::size_t length) { return _chsize_s(fd, static_cast<long long>(length)); }

int closeRewritten(int fd) { return _close(fd) != 0 ? errno : 0; }

void holdSignals(bool hold) {
  held.store(hold);
  // The handler may have looked at `held` just before it was set: the process
  // is ending, so no rewrite may start.
  if (hold && ending.load()) {
    held.store(false);
    for (;;) Sleep(INFINITE);
  }
}

}  // namespace embedgen
