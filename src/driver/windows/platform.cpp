#include <direct.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "driver/driver.h"
#include "driver/platform.h"

namespace embedgen {

namespace {

// The user's output code page while the run has the console in UTF-8; 0 otherwise.
std::atomic<unsigned> savedConsoleCodePage{0};

// Ctrl-C, Ctrl-Break or a closed window end the process without a return
// through main: give the code page back first, and let the next handler (the
// writer's, then the system's) do the rest.
BOOL WINAPI restoreOnConsoleEvent(DWORD) {
  restoreConsole();
  return FALSE;
}

bool isConsole(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

// Spelled in UTF-8 whatever the code page: the same bytes as the code page's
// where that is UTF-8 or the path is ASCII, and the true name, not '?', for the
// refusal that any other path meets in a legacy code page.
std::optional<std::string> currentWorkDir() {
  std::vector<wchar_t> buffer(256);  // grows until the whole path fits
  while (_wgetcwd(buffer.data(), static_cast<int>(buffer.size())) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  const int length =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, buffer.data(), -1, nullptr, 0, nullptr, nullptr);
  std::string path(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  if (length == 0 || WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, buffer.data(), -1, path.data(),
                                         length, nullptr, nullptr) == 0) {
    errno = EILSEQ;  // a lone surrogate half, which no UTF-8 spells
    return std::nullopt;
  }
  path.pop_back();  // the NUL
  return path;
}

unsigned narrowCodePage() { return GetACP(); }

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
