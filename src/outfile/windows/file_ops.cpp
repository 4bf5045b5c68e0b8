#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "outfile/file_ops.h"
#include "platform/system_error.h"

namespace embedgen {

namespace {

// Read by the console control handler, which runs on a thread of its own.
char armedPath[MAX_PATH + 1];
volatile LONG armed = 0;
volatile LONG held = 0;

std::string systemMessage(DWORD error) {
  char text[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      error, 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(error) : message;
}

// Ctrl-C, Ctrl-Break and a closed console window: remove the temporary file,
// then let the default handler end the process.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  while (held != 0) Sleep(10);  // a file rewritten in place is finished first
  if (armed != 0) DeleteFileA(armedPath);
  return FALSE;
}

void installHandler() {
  static bool installed = false;
  if (!installed) installed = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
}

// A short name that differs between runs and between tries.
std::string temporaryName(const std::string& folder, unsigned attempt) {
  const unsigned long long seed =
      GetTickCount64() * 1000003ULL + GetCurrentProcessId() * 7919ULL + attempt * 104729ULL;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%06llx", seed & 0xffffffULL);
  return folder + "/.embedgen-" + suffix;
}

}  // namespace

FileState fileState(const std::string& path) {
  FileState state;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return state;
  state.exists = true;
  state.regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  state.readOnly = state.regular && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return state;
}

std::FILE* createTemporary(const std::string& folder, std::string& temporaryPath, int& error) {
  installHandler();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = temporaryName(folder, attempt);
    if (temporaryPath.size() >= sizeof armedPath) {
      error = ENAMETOOLONG;
      return nullptr;
    }
    // Shared for deletion, so that the console handler can remove it while open.
    const HANDLE handle =
        CreateFileA(temporaryPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = errnoOf(GetLastError());
      if (error == EEXIST) continue;
      return nullptr;
    }
    std::memcpy(armedPath, temporaryPath.c_str(), temporaryPath.size() + 1);
    armed = 1;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (file == nullptr) {
      error = errno;
      if (fd < 0) CloseHandle(handle);
      if (fd >= 0) _close(fd);
      DeleteFileA(temporaryPath.c_str());
      armed = 0;
    }
    return file;
  }
  return nullptr;
}

std::optional<int> takeSettings(std::FILE*, const std::string&) { return std::nullopt; }

std::optional<std::string> replaceFile(const std::string& temporaryPath, const std::string& to) {
  // A plain rename refuses to replace an existing file here.
  if (MoveFileExA(temporaryPath.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
    return systemMessage(GetLastError());
  }
  armed = 0;
  return std::nullopt;
}

void removeTemporary(const std::string& temporaryPath) {
  DeleteFileA(temporaryPath.c_str());
  armed = 0;
}

int openForRewrite(const std::string& path) { return _open(path.c_str(), _O_WRONLY | _O_BINARY); }

std::optional<int> rewriteWhole(int fd, std::string_view bytes) {
  if (_lseeki64(fd, 0, SEEK_SET) != 0) return errno;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    const int written = _write(fd, bytes.data() + done, chunk);
    if (written <= 0) return written < 0 ? errno : EIO;
    done += static_cast<std::size_t>(written);
  }
  if (const errno_t error = _chsize_s(fd, static_cast<long long>(bytes.size())); error != 0) return error;
  return std::nullopt;
}

std::optional<int> closeRewritten(int fd) {
  if (_close(fd) != 0) return errno;
  return std::nullopt;
}

void holdInterrupts(bool hold) { held = hold ? 1 : 0; }

}  // namespace embedgen
