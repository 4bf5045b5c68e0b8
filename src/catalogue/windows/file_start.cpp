/*
 * Opens the entry last handed out by its wide path, reads as many bytes as asked (at most 16) and
 * sets starts when they match; returns 0 or an errno.
 */
#include <windows.h>

#include "catalogue/windows/dirent.h"
#include "platform/windows/system_error.h"

namespace embedgen {

int fileStartsWith(DIR* dir, const dirent*, std::string_view bytes, bool& starts) {
  starts = false;
  const HANDLE file = CreateFileW(entryPath(dir).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return errnoOf(GetLastError());
  char start[16];
  DWORD got = 0;
  int error = 0;
  // Only disk files are read: for a pipe or device, got stays 0, so starts is false with no error.
  if (bytes.size() > sizeof start) {
    error = EINVAL;
  } else if (GetFileType(file) == FILE_TYPE_DISK &&
             ReadFile(file, start, static_cast<DWORD>(bytes.size()), &got, nullptr) == 0) {
    error = errnoOf(GetLastError());
  }
  CloseHandle(file);
  starts = error == 0 && got == bytes.size() && bytes == std::string_view(start, bytes.size());
  return error;
}

}  // namespace embedgen
