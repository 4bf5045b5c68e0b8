#include <windows.h>

#include "catalogue/dir_reader.h"

namespace embedgen {

bool fileStartsWith(DIR* dir, const dirent*, std::string_view bytes) {
  const HANDLE file = CreateFileW(entryPath(dir).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char start[16];
  DWORD got = 0;
  const bool read = bytes.size() <= sizeof start && GetFileType(file) == FILE_TYPE_DISK &&
                    ReadFile(file, start, static_cast<DWORD>(bytes.size()), &got, nullptr) != 0 &&
                    got == bytes.size();
  CloseHandle(file);
  return read && bytes == std::string_view(start, bytes.size());
}

}  // namespace embedgen
