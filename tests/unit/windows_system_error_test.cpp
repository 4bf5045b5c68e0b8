#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "outfile/file_ops.h"
#include "platform/windows/system_error.h"
#include "util/failure.h"

namespace embedgen {
namespace {

// What the user reads decides the group: a file another program holds is
// busy, not forbidden, and only a fault of the device reads as one.
TEST(WindowsErrors, EachCodeReadsAsWhatTheUserCanDo) {
  const struct {
    DWORD code;
    int expected;
  } cases[] = {
      {ERROR_SHARING_VIOLATION, EBUSY},
      {ERROR_LOCK_VIOLATION, EBUSY},
      {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_PRIVILEGE_NOT_HELD, EACCES},
      {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_BAD_NETPATH, ENOENT},
      {ERROR_DISK_FULL, ENOSPC},
      {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_WRITE_PROTECT, EROFS},
      {ERROR_NOT_READY, ENODEV},
      {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
      {ERROR_NOT_SAME_DEVICE, EXDEV},
      {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
      {ERROR_OUTOFMEMORY, ENOMEM},
      {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
      {ERROR_CRC, EIO},
      {ERROR_WRITE_FAULT, EIO},
  };
  for (const auto& c : cases) EXPECT_EQ(errnoOf(c.code), c.expected) << "code " << c.code;
}

// Every code reads as words in an error line, whatever the C library calls
// its errno value: Microsoft's names EBUSY (a file another program holds)
// "Resource device" and has no words for ELOOP, a number of MinGW's own.
TEST(WindowsErrors, EachCodeReadsAsWords) {
  for (DWORD code = 1; code < 16000; ++code) {
    const std::string text = errorText(errnoOf(code));
    EXPECT_TRUE(text != "Resource device" && text.rfind("Unknown error", 0) != 0)
        << "code " << code << ": " << text;
  }
  EXPECT_EQ(errorText(errnoOf(ERROR_SHARING_VIOLATION)), "Device or resource busy");
}

// A class file that another program holds open while the run replaces it:
// the replace waits for it, for up to a second.
TEST(WindowsErrors, ReplaceWaitsForAFileHeldForAMoment) {
  char base[MAX_PATH + 1];
  GetTempPathA(sizeof base, base);
  const std::string folder = std::string(base) + "embedgen-held-" + std::to_string(GetCurrentProcessId()) +
                             "-" + std::to_string(GetTickCount64());
  ASSERT_NE(CreateDirectoryA(folder.c_str(), nullptr), 0);
  const std::string target = folder + "\\xForest.as";
  std::FILE* old = std::fopen(target.c_str(), "wb");
  ASSERT_NE(old, nullptr);
  std::fclose(old);
  std::string temporaryPath;
  std::FILE* file = nullptr;
  ASSERT_EQ(createTemporary(folder, temporaryPath, file), 0);
  std::fputs("new", file);
  std::fclose(file);

  const HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const bool refused = MoveFileExA(temporaryPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) == 0;
  if (refused) {
    std::thread releases([held] {
      Sleep(200);
      CloseHandle(held);
    });
    EXPECT_EQ(replaceFile(temporaryPath, target), 0);
    releases.join();
  } else {
    CloseHandle(held);
  }
  std::FILE* replaced = std::fopen(target.c_str(), "rb");
  char text[4] = {};
  if (replaced != nullptr) {
    std::fread(text, 1, 3, replaced);
    std::fclose(replaced);
  }
  DeleteFileA(target.c_str());
  DeleteFileA(temporaryPath.c_str());
  RemoveDirectoryA(folder.c_str());
  if (!refused) GTEST_SKIP() << "this system replaces a file that another program holds";
  EXPECT_EQ(std::string(text), "new");
}

}  // namespace
}  // namespace embedgen
